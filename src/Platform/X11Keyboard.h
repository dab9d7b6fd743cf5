#pragma once

#include <QtGlobal>

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <xcb/xcb.h>

struct xkb_context;
struct xkb_keymap;

// The X server's keyboard as the desktop layer needs it: physical keys by their XKB names,
// key codes by keysym, and which modifier bits carry Super, Alt and Num Lock on this keymap
// (they are not fixed by the protocol, so they are looked up rather than assumed).
class X11Keyboard
{
public:
    explicit X11Keyboard(xcb_connection_t* connection);
    ~X11Keyboard();

    X11Keyboard(const X11Keyboard&) = delete;
    X11Keyboard& operator=(const X11Keyboard&) = delete;

    // Reads the keymap and the modifier mapping again, after the server announced a change.
    void reload();

    // The key code of a physical key by its XKB name ("AB04"); absent without XKB or name.
    std::optional<xcb_keycode_t> keycodeForXkbName(std::string_view name) const;

    // The XKB name of the physical key behind a key code ("AB04"); absent without XKB or name.
    std::optional<std::string> xkbNameForKeycode(xcb_keycode_t keycode) const;

    // The lowest key code producing keysym, preferring keys that give it without Shift.
    std::optional<xcb_keycode_t> keycodeForKeysym(xcb_keysym_t keysym) const;

    // The modifier bit (one of Mod1..Mod5) a key with one of these keysyms sets; 0 when none.
    quint16 modifierMaskForKeysyms(std::initializer_list<xcb_keysym_t> keysyms) const;

    quint16 superMask() const { return m_superMask; }
    quint16 altMask() const { return m_altMask; }
    quint16 numLockMask() const { return m_numLockMask; }

    // The first event code of the XKB extension, -1 without it (for spotting keymap changes).
    int xkbFirstEvent() const { return m_xkbFirstEvent; }

private:
    void loadXkbKeymap();
    void loadCoreMapping();

    xcb_connection_t* m_connection;
    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    int m_xkbFirstEvent = -1;

    xcb_keycode_t m_minKeycode = 8;
    quint8 m_keysymsPerKeycode = 0;
    std::vector<xcb_keysym_t> m_keysyms; // core mapping, m_keysymsPerKeycode per key
    std::vector<xcb_keycode_t> m_modifierKeycodes; // 8 rows of keycodes per modifier
    quint8 m_keycodesPerModifier = 0;

    quint16 m_superMask = 0;
    quint16 m_altMask = 0;
    quint16 m_numLockMask = 0;
};
