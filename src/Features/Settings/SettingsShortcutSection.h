#pragma once

#include "Models/AppAction.h"
#include "Models/AppShortcut.h"

#include <QWidget>

#include <functional>
#include <optional>

class PhysicalKeyboard;
class QAbstractButton;
class QPushButton;
class SettingsStore;
class SettingsText;
class ShortcutConflictService;
class ShortcutRecorderView;

// The toggle-drawer shortcut at the foot of the Drawer tab: the current shortcut, "Set Shortcut"
// to record a new one, and the lines that say what became of it. A recorded shortcut is checked
// by the conflict service, registered through saveShortcut (which rolls back on failure) and
// stored only once registered. While recording, the program's own global keys are released so
// the current shortcut itself can be pressed; they are taken back when recording ends, however
// it ends.
class SettingsShortcutSection : public QWidget
{
    Q_OBJECT

public:
    using SaveShortcut = std::function<bool(AppAction, const AppShortcut&)>;

    SettingsShortcutSection(SettingsStore& settings, ShortcutConflictService& conflictService,
        SaveShortcut saveShortcut, std::function<void(bool)> suspendHotkeys,
        PhysicalKeyboard& keyboard, QWidget* parent = nullptr);
    ~SettingsShortcutSection() override;

    // The decision on a candidate: refuse, warn, or register and store.
    void validateAndMaybeSave(const AppShortcut& shortcut, AppAction action, bool allowReserved);

    std::optional<AppAction> recordingAction() const { return m_recordingAction; }
    std::optional<QString> conflictMessage() const { return m_conflictMessage; }
    std::optional<QString> warningMessage() const { return m_warningMessage; }
    std::optional<QString> registrationMessage() const { return m_registrationMessage; }

    QPushButton* setShortcutButton() const { return m_setButton; }
    QPushButton* saveAnywayButton() const { return m_saveAnyway; }
    ShortcutRecorderView* recorder() const { return m_recorder; }
    SettingsText* currentShortcutText() const { return m_current; }
    SettingsText* conflictLine() const { return m_conflictLine; }
    SettingsText* registrationLine() const { return m_registrationLine; }

    // The refusal and registration lines are in the desktop's standard red, not a theme role.
    static QColor standardRed() { return QColor(255, 59, 48); }

protected:
    void hideEvent(QHideEvent* event) override;

private:
    // Room kept below the recorder when the page scrolls to it: the card's shadow.
    static constexpr int recorderMargin = 16;

    void startRecording(AppAction action);
    // Scrolls the page that holds the section until the recorder shows whole.
    void revealRecorder();
    void stopRecording();
    void record(const AppShortcut& shortcut);
    void render();

    SettingsStore& m_settings;
    ShortcutConflictService& m_conflictService;
    SaveShortcut m_saveShortcut;
    std::function<void(bool)> m_suspendHotkeys;

    std::optional<AppAction> m_recordingAction;
    AppShortcut m_pendingShortcut;
    std::optional<QString> m_conflictMessage;
    std::optional<QString> m_warningMessage;
    std::optional<QString> m_registrationMessage;
    std::optional<AppAction> m_pendingActionForWarning;
    bool m_hotkeysSuspended = false;
    // Whether the row's button showed its focus ring when recording started; it gets the
    // focus back the same way.
    bool m_ringBeforeRecording = false;

    SettingsText* m_current;
    QPushButton* m_setButton;
    ShortcutRecorderView* m_recorder;
    SettingsText* m_conflictLine;
    QWidget* m_warningRow;
    SettingsText* m_warningLine;
    QPushButton* m_saveAnyway;
    SettingsText* m_registrationLine;
};
