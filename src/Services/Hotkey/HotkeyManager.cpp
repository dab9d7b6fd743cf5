/*
 * Grabs one global hotkey per app action through GlobalHotkeys, keyed by hotKeyId(action), and
 * runs the mapped callable when that hotkey is pressed. m_registered holds exactly the actions
 * whose grab succeeded, and it is what unregister and teardown consult. m_activeShortcuts is the
 * published map; m_lastWorkingShortcuts holds, per action, the last shortcut that registered and
 * is the rollback target in updateShortcut. At startup a refused shortcut falls back to
 * defaultShortcut, and the refusal is recorded in m_refusedAtStart. Suspension releases every grab
 * and remembers the actions; resuming, or calling updateShortcut, grabs them again from the active
 * map.
 */
#include "Services/Hotkey/HotkeyManager.h"

#include "Platform/GlobalHotkeys.h"
#include "Utils/AppLog.h"

#include <utility>

HotkeyManager::HotkeyManager(
    Shortcuts shortcuts, Actions actions, GlobalHotkeys& hotkeys, QObject* parent)
    : QObject(parent)
    , m_hotkeys(hotkeys)
    , m_activeShortcuts(shortcuts)
    , m_lastWorkingShortcuts(shortcuts)
    , m_actionMap(std::move(actions))
{
    installHandler();
    registerAll(shortcuts);
}

HotkeyManager::~HotkeyManager()
{
    // The grabs belong to this manager; a later one (or another program) may want the keys.
    const std::set<AppAction> registered = m_registered;
    for (AppAction action : registered)
        unregister(action);
}

void HotkeyManager::setActiveShortcuts(Shortcuts shortcuts)
{
    m_activeShortcuts = std::move(shortcuts);
    Q_EMIT activeShortcutsChanged(m_activeShortcuts);
}

void HotkeyManager::setLastError(std::optional<QString> error)
{
    m_lastError = std::move(error);
    Q_EMIT lastErrorChanged(m_lastError);
}

void HotkeyManager::installHandler()
{
    // Queued: the action runs on a later turn of the GUI event loop, never inside the event
    // dispatch that reported the key, and not at all once the manager is gone.
    connect(
        &m_hotkeys, &GlobalHotkeys::pressed, this, &HotkeyManager::runAction, Qt::QueuedConnection);
}

void HotkeyManager::runAction(quint32 id) const
{
    // A press queued before suspension can still arrive after it; such a press is dropped here.
    if (m_suspended)
        return;
    // An id that matches no action does nothing, and so does an action with no callable or an
    // empty one.
    for (AppAction action : allAppActions) {
        if (hotKeyId(action) != id)
            continue;
        const auto found = m_actionMap.find(action);
        if (found != m_actionMap.end() && found->second)
            found->second();
        return;
    }
}

Result<void, int> HotkeyManager::registerShortcut(const AppShortcut& shortcut, AppAction action)
{
    Result<void, int> result
        = m_hotkeys.registerHotkey(hotKeyId(action), shortcut.keyCode, shortcut.modifierFlags);
    if (!result.ok()) {
        qCCritical(
            AppLog::hotkey(), "RegisterEventHotKey failed with status %d", int(result.error()));
        return result;
    }
    // Only successful grabs are recorded, so unregister never releases a key that this manager
    // does not hold.
    m_registered.insert(action);
    return result;
}

void HotkeyManager::unregister(AppAction action)
{
    if (m_registered.erase(action))
        m_hotkeys.unregisterHotkey(hotKeyId(action));
}

void HotkeyManager::registerAll(const Shortcuts& shortcuts)
{
    for (const auto& [action, shortcut] : shortcuts) {
        const Result<void, int> stored = registerShortcut(shortcut, action);
        if (stored.ok())
            continue;
        // The user's shortcut was refused, so its error is kept and the action's default is tried
        // instead. Both maps take the fallback whether or not it registered.
        m_refusedAtStart.push_back({ action, shortcut, stored.error() });
        const AppShortcut fallback = defaultShortcut(action);
        if (const Result<void, int> fallen = registerShortcut(fallback, action); !fallen.ok())
            m_refusedAtStart.push_back({ action, fallback, fallen.error() });
        m_activeShortcuts[action] = fallback;
        m_lastWorkingShortcuts[action] = fallback;
    }
}

void HotkeyManager::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (suspended) {
        // The set is snapshotted first because unregister erases from m_registered as the loop
        // runs.
        m_suspendedActions = m_registered;
        for (AppAction action : m_suspendedActions)
            unregister(action);
        return;
    }
    // exchange empties the set before any grab is made. Failures are ignored, so an action whose
    // key is now taken stays ungrabbed until its shortcut is updated.
    const std::set<AppAction> actions = std::exchange(m_suspendedActions, {});
    for (AppAction action : actions) {
        const auto active = m_activeShortcuts.find(action);
        if (active != m_activeShortcuts.end())
            (void)registerShortcut(active->second, action);
    }
}

bool HotkeyManager::updateShortcut(const AppShortcut& shortcut, AppAction action)
{
    setSuspended(false);
    const auto working = m_lastWorkingShortcuts.find(action);
    // When no working shortcut is known, the rollback target is the requested shortcut, so a
    // failed update tries it once more.
    const AppShortcut previous
        = working != m_lastWorkingShortcuts.end() ? working->second : shortcut;

    // The old grab is released first, so the action's id is free for the new registration.
    unregister(action);
    if (registerShortcut(shortcut, action).ok()) {
        // A copy is changed and then set whole, so activeShortcutsChanged carries the full new
        // map.
        Shortcuts active = m_activeShortcuts;
        active[action] = shortcut;
        m_lastWorkingShortcuts[action] = shortcut;
        setActiveShortcuts(std::move(active));
        setLastError(std::nullopt);
        return true;
    }

    qCCritical(AppLog::hotkey(), "Failed to register shortcut %s, rolling back",
        qUtf8Printable(shortcut.displayString()));
    const bool restored = registerShortcut(previous, action).ok();
    // Claiming a revert that did not happen would leave the user with no working key and a
    // message saying otherwise.
    if (restored) {
        setLastError(QStringLiteral("Could not register ") + shortcut.displayString()
            + QStringLiteral(". Reverted to ") + previous.displayString() + QStringLiteral("."));
    } else {
        setLastError(QStringLiteral("Could not register ") + shortcut.displayString()
            + QStringLiteral(". Could not restore ") + previous.displayString()
            + QStringLiteral(" either."));
    }
    // The published map shows previous even when restoring it failed; lastError says which of the
    // two cases happened.
    Shortcuts active = m_activeShortcuts;
    active[action] = previous;
    setActiveShortcuts(std::move(active));
    return false;
}
