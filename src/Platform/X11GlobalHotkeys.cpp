#include "Platform/X11GlobalHotkeys.h"

#include "Models/KeyCodeTable.h"
#include "Platform/X11Display.h"
#include "Platform/X11Keyboard.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

constexpr quint32 CommandFlag = 0x100;
constexpr quint32 ShiftFlag = 0x200;
constexpr quint32 OptionFlag = 0x800;
constexpr quint32 ControlFlag = 0x1000;

// The modifier bits a combination can consist of; Lock and button bits are never part of one.
constexpr quint16 CombinationBits = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
    | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

// XKB event subtypes that mean the keymap or the keyboard changed.
constexpr uint8_t XkbNewKeyboardNotify = 0;
constexpr uint8_t XkbMapNotify = 1;

} // namespace

X11GlobalHotkeys::X11GlobalHotkeys(QObject* parent)
    : GlobalHotkeys(parent)
    , m_connection(X11Display::qtConnection())
{
    if (xcb_screen_t* screen = X11Display::screen(m_connection, X11Display::defaultScreenNumber()))
        m_root = screen->root;
    else
        m_connection = nullptr;
    if (m_connection)
        m_keyboard = std::make_unique<X11Keyboard>(m_connection);
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalHotkeys::~X11GlobalHotkeys()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const auto& [id, registration] : m_registrations) {
        if (registration.grab)
            ungrab(*registration.grab, registration.locks);
    }
    if (m_connection)
        xcb_flush(m_connection);
}

std::optional<X11GlobalHotkeys::Grab> X11GlobalHotkeys::resolve(
    quint32 keyCode, quint32 modifierFlags) const
{
    if (!m_keyboard)
        return std::nullopt;
    const KeyCodeEntry* entry = KeyCodeTable::forKeyCode(keyCode);
    if (!entry || !entry->xkbName)
        return std::nullopt;
    const std::optional<xcb_keycode_t> keycode = m_keyboard->keycodeForXkbName(entry->xkbName);
    if (!keycode)
        return std::nullopt;

    quint16 modifiers = 0;
    const auto add = [&](quint32 flag, quint16 bit) {
        if (!(modifierFlags & flag))
            return true;
        modifiers |= bit;
        return bit != 0;
    };
    if (!add(CommandFlag, m_keyboard->superMask()) || !add(ShiftFlag, XCB_MOD_MASK_SHIFT)
        || !add(OptionFlag, m_keyboard->altMask()) || !add(ControlFlag, XCB_MOD_MASK_CONTROL))
        return std::nullopt;
    // A bare key grabbed on the root window would be taken from every program on the desktop.
    if (modifiers == 0)
        return std::nullopt;
    return Grab { *keycode, modifiers };
}

Result<void, int> X11GlobalHotkeys::registerHotkey(
    quint32 id, quint32 keyCode, quint32 modifierFlags)
{
    unregisterHotkey(id);
    const std::optional<Grab> wanted = resolve(keyCode, modifierFlags);
    if (!wanted)
        return Result<void, int>::failure(StatusUnknownKey);
    // Stored combinations that differ only in bits without a key land on the same grab; the
    // server would let this client grab it twice, but one press cannot run two actions.
    for (const auto& [otherId, registration] : m_registrations) {
        if (registration.grab == wanted)
            return Result<void, int>::failure(StatusAlreadyTaken);
    }
    const std::vector<quint16> locks = lockVariants();
    if (const int status = grab(*wanted, locks))
        return Result<void, int>::failure(status);
    m_registrations[id] = Registration { keyCode, modifierFlags, wanted, locks };
    return Result<void, int>::success();
}

void X11GlobalHotkeys::unregisterHotkey(quint32 id)
{
    const auto found = m_registrations.find(id);
    if (found == m_registrations.end())
        return;
    if (found->second.grab) {
        ungrab(*found->second.grab, found->second.locks);
        xcb_flush(m_connection);
    }
    m_registrations.erase(found);
}

std::vector<quint16> X11GlobalHotkeys::lockVariants() const
{
    std::vector<quint16> variants { 0, XCB_MOD_MASK_LOCK };
    if (const quint16 numLock = m_keyboard ? m_keyboard->numLockMask() : 0) {
        variants.push_back(numLock);
        variants.push_back(quint16(numLock | XCB_MOD_MASK_LOCK));
    }
    return variants;
}

int X11GlobalHotkeys::grab(const Grab& wanted, const std::vector<quint16>& locks)
{
    if (!m_connection)
        return StatusUnknownKey;
    std::vector<xcb_void_cookie_t> cookies;
    for (quint16 lock : locks) {
        // Not owner_events: the press must reach the grab even when one of our own windows
        // has the focus, or the drawer could not be toggled closed from inside itself.
        cookies.push_back(
            xcb_grab_key_checked(m_connection, 0, m_root, quint16(wanted.modifiers | lock),
                wanted.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    int status = 0;
    std::vector<quint16> granted;
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (XcbError error { xcb_request_check(m_connection, cookies[i]) }) {
            if (!status)
                status = error->error_code;
        } else {
            granted.push_back(locks[i]);
        }
    }
    if (status) {
        for (quint16 lock : granted)
            xcb_ungrab_key(m_connection, wanted.keycode, m_root, quint16(wanted.modifiers | lock));
        xcb_flush(m_connection);
    }
    return status;
}

void X11GlobalHotkeys::ungrab(const Grab& held, const std::vector<quint16>& locks)
{
    if (!m_connection)
        return;
    for (quint16 lock : locks)
        xcb_ungrab_key(m_connection, held.keycode, m_root, quint16(held.modifiers | lock));
}

bool X11GlobalHotkeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!m_connection || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
        return handleKey(event);
    if (m_keyboard && m_keyboard->xkbFirstEvent() >= 0 && type == m_keyboard->xkbFirstEvent()) {
        // Byte 1 of every XKB event is its subtype.
        const uint8_t xkbType = reinterpret_cast<const uint8_t*>(event)[1];
        if (xkbType == XkbNewKeyboardNotify || xkbType == XkbMapNotify)
            keymapChanged();
    } else if (type == XCB_MAPPING_NOTIFY) {
        keymapChanged();
    }
    return false;
}

bool X11GlobalHotkeys::handleKey(const xcb_generic_event_t* event)
{
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const bool press = (event->response_type & 0x7f) == XCB_KEY_PRESS;
    if (!press) {
        // Seen in any window: a release that went elsewhere still ends the hold.
        if (key->detail == m_heldKey)
            m_heldKey = 0;
        m_lastReleasedKey = key->detail;
        m_lastReleaseTime = key->time;
        return key->event == m_root && isGrabbedKeycode(key->detail);
    }
    if (key->event != m_root)
        return false;

    const quint16 lockBits
        = quint16(XCB_MOD_MASK_LOCK | (m_keyboard ? m_keyboard->numLockMask() : 0));
    const quint16 modifiers = quint16(key->state & CombinationBits & ~lockBits);
    std::optional<quint32> id;
    for (const auto& [candidate, registration] : m_registrations) {
        if (registration.grab && registration.grab->keycode == key->detail
            && registration.grab->modifiers == modifiers) {
            id = candidate;
            break;
        }
    }
    if (!id)
        return false;
    const bool repeat = key->detail == m_heldKey
        || (key->detail == m_lastReleasedKey && key->time == m_lastReleaseTime);
    m_heldKey = key->detail;
    if (!repeat)
        Q_EMIT pressed(*id);
    return true;
}

bool X11GlobalHotkeys::isGrabbedKeycode(xcb_keycode_t keycode) const
{
    for (const auto& [id, registration] : m_registrations) {
        if (registration.grab && registration.grab->keycode == keycode)
            return true;
    }
    return false;
}

void X11GlobalHotkeys::keymapChanged()
{
    if (!m_keyboard)
        return;
    m_keyboard->reload();
    // Re-grab the keys at their new codes; the lock variants may have moved as well. A key
    // that is gone or taken now stays without a grab until it is registered again.
    const std::vector<quint16> locks = lockVariants();
    for (auto& [id, registration] : m_registrations) {
        const std::optional<Grab> moved = resolve(registration.keyCode, registration.modifierFlags);
        if (moved == registration.grab && locks == registration.locks)
            continue;
        if (registration.grab)
            ungrab(*registration.grab, registration.locks);
        registration.grab = moved && grab(*moved, locks) == 0 ? moved : std::nullopt;
        registration.locks = locks;
    }
    xcb_flush(m_connection);
}
