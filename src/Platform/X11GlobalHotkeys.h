#pragma once

#include "Platform/GlobalHotkeys.h"

#include <QAbstractNativeEventFilter>

#include <map>
#include <memory>
#include <optional>
#include <vector>
#include <xcb/xcb.h>

class X11Keyboard;

// Passive key grabs on the root window through Qt's own X connection, one per Caps Lock and
// Num Lock state so a combination works whatever the lock keys show. Presses are caught in
// Qt's event dispatch on the GUI thread.
class X11GlobalHotkeys : public GlobalHotkeys, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // The X form of a stored combination: a key code and a modifier mask without lock bits.
    struct Grab
    {
        xcb_keycode_t keycode = 0;
        quint16 modifiers = 0;
        bool operator==(const Grab&) const = default;
    };

    explicit X11GlobalHotkeys(QObject* parent = nullptr);
    ~X11GlobalHotkeys() override;

    // All or nothing: when the server refuses one lock variant (BadAccess when another client
    // holds it), the variants already grabbed are released again and its error code returned.
    Result<void, int> registerHotkey(quint32 id, quint32 keyCode, quint32 modifierFlags) override;
    void unregisterHotkey(quint32 id) override;

    // The grab a stored combination maps to on the current keymap; absent when the key has no
    // XKB name here, a modifier is on no modifier bit, or no modifier is left (a bare key).
    std::optional<Grab> resolve(quint32 keyCode, quint32 modifierFlags) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Registration
    {
        quint32 keyCode = 0;
        quint32 modifierFlags = 0;
        std::optional<Grab> grab; // absent after a keymap change left it without a key
        std::vector<quint16> locks; // the lock variants grabbed with it
    };

    std::vector<quint16> lockVariants() const;
    int grab(const Grab& wanted, const std::vector<quint16>& locks);
    void ungrab(const Grab& held, const std::vector<quint16>& locks);
    bool handleKey(const xcb_generic_event_t* event);
    bool isGrabbedKeycode(xcb_keycode_t keycode) const;
    void keymapChanged();

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::unique_ptr<X11Keyboard> m_keyboard;
    std::map<quint32, Registration> m_registrations;

    // Held-key repeats arrive as a release and a press with the same time stamp; a press of a
    // key still held (no release seen) is a repeat as well.
    xcb_keycode_t m_heldKey = 0;
    xcb_keycode_t m_lastReleasedKey = 0;
    xcb_timestamp_t m_lastReleaseTime = 0;
};
