#include "Platform/X11Keyboard.h"

#include "Platform/X11Display.h"

#include <string>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

constexpr xcb_keysym_t SuperL = 0xffeb;
constexpr xcb_keysym_t SuperR = 0xffec;
constexpr xcb_keysym_t AltL = 0xffe9;
constexpr xcb_keysym_t AltR = 0xffea;
constexpr xcb_keysym_t MetaL = 0xffe7;
constexpr xcb_keysym_t NumLock = 0xff7f;

// The first three modifier rows are Shift, Lock and Control; only Mod1..Mod5 are assignable.
constexpr int FirstAssignableModifier = 3;

} // namespace

X11Keyboard::X11Keyboard(xcb_connection_t* connection)
    : m_connection(connection)
{
    reload();
}

X11Keyboard::~X11Keyboard()
{
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

void X11Keyboard::reload()
{
    loadXkbKeymap();
    loadCoreMapping();
    m_superMask = modifierMaskForKeysyms({ SuperL, SuperR });
    m_altMask = modifierMaskForKeysyms({ AltL, AltR });
    if (!m_altMask)
        m_altMask = modifierMaskForKeysyms({ MetaL });
    m_numLockMask = modifierMaskForKeysyms({ NumLock });
}

void X11Keyboard::loadXkbKeymap()
{
    if (m_keymap) {
        xkb_keymap_unref(m_keymap);
        m_keymap = nullptr;
    }
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;
    if (!m_context)
        m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!m_context)
        return;
    uint8_t firstEvent = 0;
    if (!xkb_x11_setup_xkb_extension(m_connection, XKB_X11_MIN_MAJOR_XKB_VERSION,
            XKB_X11_MIN_MINOR_XKB_VERSION, XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr,
            &firstEvent, nullptr))
        return;
    m_xkbFirstEvent = firstEvent;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(m_connection);
    if (device < 0)
        return;
    m_keymap = xkb_x11_keymap_new_from_device(
        m_context, m_connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

void X11Keyboard::loadCoreMapping()
{
    m_keysyms.clear();
    m_keysymsPerKeycode = 0;
    m_modifierKeycodes.clear();
    m_keycodesPerModifier = 0;
    if (!m_connection || xcb_connection_has_error(m_connection))
        return;

    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    m_minKeycode = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto keyboardCookie = xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count);
    auto modifierCookie = xcb_get_modifier_mapping(m_connection);

    XcbReply<xcb_get_keyboard_mapping_reply_t> keyboard(
        xcb_get_keyboard_mapping_reply(m_connection, keyboardCookie, nullptr));
    if (keyboard) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
        const int length = xcb_get_keyboard_mapping_keysyms_length(keyboard.get());
        m_keysyms.assign(syms, syms + length);
        m_keysymsPerKeycode = keyboard->keysyms_per_keycode;
    }

    XcbReply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(m_connection, modifierCookie, nullptr));
    if (modifiers) {
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(modifiers.get());
        const int length = xcb_get_modifier_mapping_keycodes_length(modifiers.get());
        m_modifierKeycodes.assign(codes, codes + length);
        m_keycodesPerModifier = modifiers->keycodes_per_modifier;
    }
}

std::optional<xcb_keycode_t> X11Keyboard::keycodeForXkbName(std::string_view name) const
{
    if (!m_keymap || name.empty())
        return std::nullopt;
    const std::string terminated(name);
    const xkb_keycode_t code = xkb_keymap_key_by_name(m_keymap, terminated.c_str());
    if (code == XKB_KEYCODE_INVALID || code > 255)
        return std::nullopt;
    return static_cast<xcb_keycode_t>(code);
}

std::optional<std::string> X11Keyboard::xkbNameForKeycode(xcb_keycode_t keycode) const
{
    if (!m_keymap)
        return std::nullopt;
    const char* name = xkb_keymap_key_get_name(m_keymap, keycode);
    if (!name || !*name)
        return std::nullopt;
    return std::string(name);
}

std::optional<xcb_keycode_t> X11Keyboard::keycodeForKeysym(xcb_keysym_t keysym) const
{
    if (!m_keysymsPerKeycode)
        return std::nullopt;
    const std::size_t keys = m_keysyms.size() / m_keysymsPerKeycode;
    for (quint8 column = 0; column < m_keysymsPerKeycode; ++column) {
        for (std::size_t key = 0; key < keys; ++key) {
            if (m_keysyms[key * m_keysymsPerKeycode + column] == keysym)
                return static_cast<xcb_keycode_t>(m_minKeycode + key);
        }
    }
    return std::nullopt;
}

quint16 X11Keyboard::modifierMaskForKeysyms(std::initializer_list<xcb_keysym_t> keysyms) const
{
    if (!m_keycodesPerModifier || !m_keysymsPerKeycode)
        return 0;
    for (int modifier = FirstAssignableModifier; modifier < 8; ++modifier) {
        for (int slot = 0; slot < m_keycodesPerModifier; ++slot) {
            const std::size_t index = std::size_t(modifier) * m_keycodesPerModifier + slot;
            if (index >= m_modifierKeycodes.size())
                return 0;
            const xcb_keycode_t code = m_modifierKeycodes[index];
            if (code < m_minKeycode)
                continue;
            const std::size_t base = std::size_t(code - m_minKeycode) * m_keysymsPerKeycode;
            for (quint8 column = 0; column < m_keysymsPerKeycode; ++column) {
                if (base + column >= m_keysyms.size())
                    break;
                for (xcb_keysym_t wanted : keysyms) {
                    if (m_keysyms[base + column] == wanted)
                        return quint16(1u << modifier);
                }
            }
        }
    }
    return 0;
}
