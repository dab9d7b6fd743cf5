#pragma once

#include "Models/AppAction.h"
#include "Models/AppShortcut.h"
#include "Utils/Result.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

class GlobalHotkeys;

// The program's system-wide shortcuts: registers one per action, runs the action bound to a
// pressed one on the GUI thread, and swaps an action's shortcut at run time, going back to the
// last one that worked when the new one cannot be registered.
class HotkeyManager : public QObject
{
    Q_OBJECT

public:
    using Shortcuts = std::map<AppAction, AppShortcut>;
    using Actions = std::map<AppAction, std::function<void()>>;

    // A combination the window system would not grab, with its status (GlobalHotkeys).
    struct Refusal
    {
        AppAction action;
        AppShortcut shortcut;
        int status;
    };

    // Registers every given shortcut through the hot-key service, which must outlive the
    // manager; one that fails is replaced by the action's default shortcut, silently.
    HotkeyManager(
        Shortcuts shortcuts, Actions actions, GlobalHotkeys& hotkeys, QObject* parent = nullptr);
    ~HotkeyManager() override;

    // Per action, the shortcut currently meant to be registered.
    const Shortcuts& activeShortcuts() const { return m_activeShortcuts; }
    void setActiveShortcuts(Shortcuts shortcuts);

    // The text of the last failed update; absent after a successful one.
    const std::optional<QString>& lastError() const { return m_lastError; }
    void setLastError(std::optional<QString> error);

    // What construction tried and could not register, in order (a stored shortcut, then the
    // default it fell back to).
    const std::vector<Refusal>& refusedAtStart() const { return m_refusedAtStart; }

    // Whether the action holds a registered key right now.
    bool isRegistered(AppAction action) const { return m_registered.count(action) != 0; }

    // True when the new shortcut is registered. Otherwise the previous one is registered again,
    // `lastError` says what happened, and the result is false.
    bool updateShortcut(const AppShortcut& shortcut, AppAction action);

    // While suspended the keys are released, so a shortcut recorder can see any combination,
    // the program's own included, and nothing runs. Resuming registers the active shortcuts of
    // the actions that had one; an update resumes first.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

Q_SIGNALS:
    void activeShortcutsChanged(const HotkeyManager::Shortcuts& shortcuts);
    void lastErrorChanged(const std::optional<QString>& error);

private:
    void installHandler();
    void registerAll(const Shortcuts& shortcuts);
    Result<void, int> registerShortcut(const AppShortcut& shortcut, AppAction action);
    void unregister(AppAction action);
    void runAction(quint32 id) const;

    GlobalHotkeys& m_hotkeys;
    Shortcuts m_activeShortcuts;
    std::optional<QString> m_lastError;
    std::set<AppAction> m_registered;
    Shortcuts m_lastWorkingShortcuts;
    Actions m_actionMap;
    bool m_suspended = false;
    std::set<AppAction> m_suspendedActions;
    std::vector<Refusal> m_refusedAtStart;
};
