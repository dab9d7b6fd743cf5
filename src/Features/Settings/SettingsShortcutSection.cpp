/*
 * Lets the user record a new toggle-drawer shortcut. Set Shortcut starts a recording, which
 * suspends global hotkeys and shows the recorder. The recorder either hands a shortcut to record
 * or ends through stopRecording, which resumes hotkeys and returns the focus. A recorded shortcut
 * goes to the conflict service: a blocking conflict is only shown, a warning waits for Save
 * anyway, and otherwise the save callback registers it and the store is updated on success. The
 * optional message members hold the section's state, and render is the one place that turns that
 * state into texts and visibility.
 */
#include "Features/Settings/SettingsShortcutSection.h"

#include "Features/Settings/SettingsLabelBlock.h"
#include "Features/Settings/SettingsView.h"
#include "Features/Settings/ShortcutRecorderView.h"
#include "Services/Hotkey/ShortcutConflictService.h"
#include "Settings/SettingsStore.h"
#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

SettingsShortcutSection::SettingsShortcutSection(SettingsStore& settings,
    ShortcutConflictService& conflictService, SaveShortcut saveShortcut,
    std::function<void(bool)> suspendHotkeys, PhysicalKeyboard& keyboard, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_conflictService(conflictService)
    , m_saveShortcut(std::move(saveShortcut))
    , m_suspendHotkeys(std::move(suspendHotkeys))
    , m_pendingShortcut(settings.toggleDrawerShortcut())
    , m_current(new SettingsText(
          QString(), TechTheme::monospacedFont(13, QFont::Bold), &ThemePalette::accent))
    , m_setButton(new QPushButton(QStringLiteral("Set Shortcut")))
    , m_recorder(new ShortcutRecorderView(
          keyboard, [this] { stopRecording(); },
          [this](const AppShortcut& shortcut) { record(shortcut); }))
    , m_conflictLine(SettingsView::statusText(QString(), &ThemePalette::text))
    , m_warningRow(new QWidget)
    , m_warningLine(SettingsView::statusText(QString(), &ThemePalette::warning))
    , m_saveAnyway(new QPushButton(QStringLiteral("Save anyway")))
    , m_registrationLine(SettingsView::statusText(QString(), &ThemePalette::text))
{
    setObjectName(QStringLiteral("ShortcutSection"));
    m_current->setObjectName(QStringLiteral("CurrentShortcut"));
    m_setButton->setObjectName(QStringLiteral("SetShortcutButton"));
    m_saveAnyway->setObjectName(QStringLiteral("SaveAnywayButton"));
    m_conflictLine->setObjectName(QStringLiteral("ShortcutConflictLine"));
    m_warningLine->setObjectName(QStringLiteral("ShortcutWarningLine"));
    m_registrationLine->setObjectName(QStringLiteral("ShortcutRegistrationLine"));
    // The conflict and registration lines are given a fixed red in place of the palette role
    // passed at construction.
    m_conflictLine->setFixedColour(standardRed());
    m_registrationLine->setFixedColour(standardRed());
    TechSecondaryButtonStyle::apply(m_setButton);
    TechSecondaryButtonStyle::apply(m_saveAnyway);

    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(SettingsView::labelBlock(QStringLiteral("Toggle shortcut"),
                             QStringLiteral("Global trigger for the drawer")),
        1);
    rowLayout->addWidget(m_current);
    rowLayout->addWidget(m_setButton);

    auto* warningLayout = new QHBoxLayout(m_warningRow);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    warningLayout->addWidget(m_warningLine, 1);
    warningLayout->addWidget(m_saveAnyway);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(row);
    layout->addWidget(m_recorder);
    layout->addWidget(m_conflictLine);
    layout->addWidget(m_warningRow);
    layout->addWidget(m_registrationLine);

    connect(m_setButton, &QPushButton::clicked, this,
        [this] { startRecording(AppAction::toggleDrawer); });
    connect(m_saveAnyway, &QPushButton::clicked, this, [this] {
        // Uses the action being recorded, or else the one the warning was raised for; with
        // neither, the click does nothing. allowReserved is true, so the warning is passed over
        // this time.
        const std::optional<AppAction> action
            = m_recordingAction ? m_recordingAction : m_pendingActionForWarning;
        if (action) {
            validateAndMaybeSave(m_pendingShortcut, *action, true);
        }
    });
    // Re-renders on any change to the stored shortcut, including one made outside this section.
    connect(&m_settings, &SettingsStore::toggleDrawerShortcutChanged, this,
        &SettingsShortcutSection::render);
    render();
}

SettingsShortcutSection::~SettingsShortcutSection()
{
    // If the section is destroyed during a recording, hotkeys are resumed here so they do not stay
    // suspended.
    if (m_hotkeysSuspended && m_suspendHotkeys) {
        m_suspendHotkeys(false);
    }
}

void SettingsShortcutSection::startRecording(AppAction action)
{
    // Records whether the Set button showed a focus ring, so stopRecording can hand the focus back
    // in the same way.
    m_ringBeforeRecording = KeyboardFocusRing::shows(m_setButton);
    m_recordingAction = action;
    m_pendingActionForWarning.reset();
    // The pending shortcut restarts at the stored one and all messages are cleared, so nothing
    // from an earlier attempt stays on screen.
    m_pendingShortcut = m_settings.toggleDrawerShortcut();
    m_conflictMessage.reset();
    m_warningMessage.reset();
    m_registrationMessage.reset();
    // The flag stops a second suspend when Set is clicked again during a recording.
    if (!m_hotkeysSuspended && m_suspendHotkeys) {
        m_suspendHotkeys(true);
        m_hotkeysSuspended = true;
    }
    render();
    revealRecorder();
}

void SettingsShortcutSection::revealRecorder()
{
    QScrollArea* area = nullptr;
    // Walks up the parent chain to the nearest scroll area, if there is one.
    for (QWidget* each = parentWidget(); each && !area; each = each->parentWidget()) {
        area = qobject_cast<QScrollArea*>(each);
    }
    if (!area || !isVisible()) {
        return;
    }
    // The page grows by the recorder only once its layouts have run; they run now, so the
    // place scrolled to is the recorder's final one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    area->ensureWidgetVisible(m_recorder, 0, recorderMargin);
}

void SettingsShortcutSection::stopRecording()
{
    // Read before render hides the recorder, since hiding it moves the focus away.
    const bool hadFocus = m_recorder->hasFocus();
    m_recordingAction.reset();
    if (m_hotkeysSuspended) {
        m_hotkeysSuspended = false;
        if (m_suspendHotkeys) {
            m_suspendHotkeys(false);
        }
    }
    render();
    if (hadFocus) {
        KeyboardFocusRing::giveFocus(m_setButton, m_ringBeforeRecording);
    }
}

void SettingsShortcutSection::record(const AppShortcut& shortcut)
{
    // Copied first because stopRecording clears m_recordingAction.
    const std::optional<AppAction> action = m_recordingAction;
    m_pendingShortcut = shortcut;
    // The keys are taken back before anything is registered, so a refusal or a failed
    // registration leaves the old shortcut working.
    stopRecording();
    if (action) {
        validateAndMaybeSave(shortcut, *action, false);
    }
}

void SettingsShortcutSection::validateAndMaybeSave(
    const AppShortcut& shortcut, AppAction action, bool allowReserved)
{
    // Only the stored toggle-drawer shortcut is passed as in use, so the conflict check compares
    // against that one binding.
    const std::map<AppAction, AppShortcut> inUse {
        { AppAction::toggleDrawer, m_settings.toggleDrawerShortcut() },
    };
    const ShortcutConflictResult result = m_conflictService.validate(shortcut, action, inUse);
    // On a blocking conflict the message is shown and nothing is saved. The pending action is
    // cleared, so Save anyway has nothing to act on.
    if (result.isBlocking) {
        m_pendingActionForWarning.reset();
        m_conflictMessage = result.conflictMessage;
        m_warningMessage.reset();
        render();
        return;
    }
    // On the first try a warning stops here. The shortcut and action are kept for the Save anyway
    // click, which comes back with allowReserved set to true.
    if (result.warningMessage && !allowReserved) {
        m_pendingShortcut = shortcut;
        m_pendingActionForWarning = action;
        m_warningMessage = result.warningMessage;
        m_conflictMessage.reset();
        render();
        return;
    }
    // A missing save callback is treated as a failed registration.
    if (m_saveShortcut && m_saveShortcut(action, shortcut)) {
        if (action == AppAction::toggleDrawer) {
            m_settings.setToggleDrawerShortcut(shortcut);
        } else {
            // Any action other than toggleDrawer is stored as the screenshot OCR shortcut.
            m_settings.setScreenshotOCRShortcut(shortcut);
        }
        m_pendingActionForWarning.reset();
        m_conflictMessage.reset();
        m_warningMessage.reset();
        m_registrationMessage.reset();
    } else {
        m_pendingActionForWarning.reset();
        m_warningMessage.reset();
        // The message names the stored shortcut, which this path leaves unchanged.
        m_registrationMessage = QStringLiteral("Registration failed; kept ")
            + m_settings.toggleDrawerShortcut().displayString() + QStringLiteral(".");
    }
    render();
}

void SettingsShortcutSection::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Closing the window or leaving the tab ends a recording; the keys must not stay released.
    if (m_recordingAction) {
        stopRecording();
    }
}

void SettingsShortcutSection::render()
{
    m_current->setText(m_settings.toggleDrawerShortcut().displayString());
    // The button reads "Listening…" only while the toggle-drawer action is being recorded.
    m_setButton->setText(m_recordingAction == AppAction::toggleDrawer
            ? QStringLiteral("Listening\u2026")
            : QStringLiteral("Set Shortcut"));
    m_recorder->setVisible(m_recordingAction.has_value());
    m_conflictLine->setText(m_conflictMessage.value_or(QString()));
    m_conflictLine->setVisible(m_conflictMessage.has_value());
    // The warning shows only while something can still act on it: a running recording, or a
    // pending action for Save anyway.
    const bool warningShown = m_warningMessage && (m_recordingAction || m_pendingActionForWarning);
    m_warningLine->setText(m_warningMessage.value_or(QString()));
    if (!warningShown && m_saveAnyway->hasFocus()) {
        // Hidden while focused, the button would hand the focus on through the window, to the
        // first tab button; the row's own button is where the user goes on from here.
        KeyboardFocusRing::giveFocus(m_setButton, KeyboardFocusRing::shows(m_saveAnyway));
    }
    m_warningRow->setVisible(warningShown);
    m_registrationLine->setText(m_registrationMessage.value_or(QString()));
    m_registrationLine->setVisible(m_registrationMessage.has_value());
}
