/*
 * Answers whether a clip text holds a needle, with ASCII letters folded to lower case and every
 * other byte compared as itself. The check is offered both as a direct call and as an SQL
 * function. contains() cuts the text at its first NUL, settles the empty and too-long needles,
 * then hands the text to a Finder slice by slice, asking the stop callback between slices.
 * install() registers containsFunction with a pointer to that callback as its user data, and
 * containsFunction maps a stopped search to SQLITE_INTERRUPT.
 */
#include "Data/Database/ClipTextMatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sqlite3.h>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Matches starting in one slice are looked for before asking whether to stop.
constexpr std::size_t kSliceBytes = std::size_t(4) << 20;

// Lower-cases only 'A' to 'Z'; every byte of a UTF-8 multi-byte character is 0x80 or above and
// passes unchanged.
constexpr unsigned char fold(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Its only caller is the SSE2 path, hence the attribute for builds without SSE2.
[[maybe_unused]] bool isAsciiLetter(unsigned char c)
{
    return fold(c) >= 'a' && fold(c) <= 'z';
}

bool foldedEqual(const unsigned char* text, const unsigned char* folded, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i) {
        if (fold(text[i]) != folded[i]) {
            return false;
        }
    }
    return true;
}

// Finds a match that starts in [from, to) of a text of `size` bytes. Candidates are the places
// where the needle's first and last bytes both fit (sixteen places at a time where SSE2 is
// there; a letter fits in either case by setting its 0x20 bit, which makes only its other case
// equal to it); the bytes between are compared for each candidate.
class Finder
{
public:
    explicit Finder(std::string_view needle)
    {
        for (const char c : needle) {
            m_folded.push_back(fold(static_cast<unsigned char>(c)));
        }
    }

    bool find(const char* text, std::size_t size, std::size_t from, std::size_t to) const
    {
        const std::size_t m = m_folded.size();
        // A match may start as late as `to` - 1 and run m - 1 bytes past `to`: with size 10, m 3,
        // from 0 and to 4, end is 6 and the starts tried are 0 to 3.
        const std::size_t end = std::min(size, to + m - 1);
        if (from >= end || end - from < m) {
            return false;
        }
        const auto* s = reinterpret_cast<const unsigned char*>(text) + from;
        const std::size_t length = end - from;
        const unsigned char* f = m_folded.data();
        std::size_t i = 0;
#if defined(__SSE2__)
        const auto caseBit = [](unsigned char c) {
            return _mm_set1_epi8(static_cast<char>(isAsciiLetter(c) ? 0x20 : 0));
        };
        const __m128i firstBit = caseBit(f[0]);
        const __m128i first = _mm_set1_epi8(static_cast<char>(f[0]));
        const __m128i lastBit = caseBit(f[m - 1]);
        const __m128i last = _mm_set1_epi8(static_cast<char>(f[m - 1]));
        // Both sixteen-byte loads, at i and at i + m - 1, must end inside length; the scalar loop
        // below tries the starts this leaves over.
        for (; i + m - 1 + 16 <= length; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + m - 1));
            const __m128i fits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstBit), first),
                _mm_cmpeq_epi8(_mm_or_si128(b, lastBit), last));
            // Each set bit of the mask is one candidate start; clearing the lowest bit walks them
            // in text order.
            for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(fits)); mask;
                 mask &= mask - 1) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
                // The first and last bytes already fit, so only the m - 2 bytes between them are
                // compared; for m of 1 or 2 the candidate is already a match.
                if (m <= 2 || foldedEqual(s + at + 1, f + 1, m - 2)) {
                    return true;
                }
            }
        }
#endif
        for (; i + m <= length; ++i) {
            if (foldedEqual(s + i, f, m)) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<unsigned char> m_folded;
};

void containsFunction(sqlite3_context* context, int, sqlite3_value** arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL
        || sqlite3_value_type(arguments[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its byte count, so the count is that of its UTF-8 form; a null
    // pointer from a non-NULL value is treated as a failed allocation.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    const std::size_t textBytes = static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]));
    const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(arguments[1]));
    const std::size_t needleBytes = static_cast<std::size_t>(sqlite3_value_bytes(arguments[1]));
    if (!text || !needle) {
        sqlite3_result_error_nomem(context);
        return;
    }
    const auto* shouldStop = static_cast<const std::function<bool()>*>(sqlite3_user_data(context));
    const std::optional<bool> found = ClipTextMatch::contains({ text, textBytes },
        { needle, needleBytes }, shouldStop ? *shouldStop : std::function<bool()>());
    if (!found) {
        sqlite3_result_error_code(context, SQLITE_INTERRUPT);
        return;
    }
    sqlite3_result_int(context, *found ? 1 : 0);
}

} // namespace

std::optional<bool> ClipTextMatch::contains(
    std::string_view text, std::string_view needle, const std::function<bool()>& shouldStop)
{
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        text = text.substr(0, static_cast<const char*>(nul) - text.data());
    }
    // An empty needle is in every text, the empty one included.
    if (needle.empty()) {
        return true;
    }
    if (needle.size() > text.size()) {
        return false;
    }
    const Finder finder(needle);
    for (std::size_t from = 0; from < text.size(); from += kSliceBytes) {
        // The first slice is searched without asking, so a text of at most 4 MiB is never stopped;
        // a 10 MiB text is asked twice, before its slices at 4 and 8 MiB.
        if (from > 0 && shouldStop && shouldStop()) {
            return std::nullopt;
        }
        if (finder.find(text.data(), text.size(), from, from + kSliceBytes)) {
            return true;
        }
    }
    return false;
}

bool ClipTextMatch::install(sqlite3* db, const std::function<bool()>* shouldStop)
{
    // The pointer loses const only to fit SQLite's void* user data; containsFunction reads it back
    // as const.
    return sqlite3_create_function_v2(db, functionName, 2,
               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
               const_cast<std::function<bool()>*>(shouldStop), containsFunction, nullptr, nullptr,
               nullptr)
        == SQLITE_OK;
}
