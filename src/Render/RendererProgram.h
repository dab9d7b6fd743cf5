#pragma once

#include <QString>

// Where the renderer (vellisent-render) is, and what it may be given.
namespace RendererProgram {

// The renderer beside the running program, or the program named by VELLISENT_RENDERER (how the
// tests put a built or a misbehaving renderer in its place).
QString path();

// Whether this build runs under AddressSanitizer, which reserves terabytes of shadow address
// space at start: a renderer built alongside could not start under an address-space limit, so
// none is set.
constexpr bool sanitizedBuild()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

} // namespace RendererProgram
