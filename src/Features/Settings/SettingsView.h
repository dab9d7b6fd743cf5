#pragma once

#include "Features/Settings/SettingsTab.h"
#include "Models/AppAction.h"
#include "Models/AppShortcut.h"
#include "Utils/SettingsText.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <map>

class AIConnectionValidator;
class ClipPluginInstallStore;
class PhysicalKeyboard;
class QScrollArea;
class SettingsBadge;
class SettingsClipboardTab;
class SettingsDrawerTab;
class SettingsGeneralTab;
class SettingsHeader;
class SettingsLabelBlock;
class SettingsPluginsTab;
class SettingsRowFrame;
class SettingsStore;
class SettingsTabSwitcher;
class ShortcutConflictService;

// The content of the settings window: the header with the current toggle shortcut, the four tab
// buttons and the selected tab in a scrolling panel, over the themed window background. Every
// control writes straight through to the settings store; the view keeps only what it shows
// (selected tab, recorder and status lines), for as long as it lives, closed window or not.
class SettingsView : public QWidget
{
    Q_OBJECT

public:
    // Registers a new global shortcut for an action; true when it took.
    using SaveShortcut = std::function<bool(AppAction, const AppShortcut&)>;

    struct Inputs
    {
        SettingsStore& settings;
        ShortcutConflictService& conflictService;
        SaveShortcut saveShortcut;
        // Releases (true) or takes back (false) the program's own global keys, so the recorder
        // can see the current shortcut pressed.
        std::function<void(bool)> suspendHotkeys;
        // Tells the recorder which physical key was pressed.
        PhysicalKeyboard& keyboard;
        AIConnectionValidator& aiConnectionValidator;
        ClipPluginInstallStore& pluginInstallStore;
        std::function<void()> openVocabulary;
    };

    explicit SettingsView(Inputs inputs, QWidget* parent = nullptr);

    static constexpr int fixedWidth = 620;
    static constexpr int fixedHeight = 460;

    SettingsTab selectedTab() const { return m_selectedTab; }
    // What pressing a tab button does: the highlight and the new page spring into place.
    void selectTab(SettingsTab tab);
    // How far below its place the page shown is now; 0 once it has settled.
    int pageOffset() const;

    SettingsHeader* header() const { return m_header; }
    SettingsTabSwitcher* tabSwitcher() const { return m_tabSwitcher; }
    QScrollArea* scrollArea() const { return m_scrollArea; }
    SettingsGeneralTab* generalTab() const { return m_general; }
    SettingsDrawerTab* drawerTab() const { return m_drawer; }
    SettingsClipboardTab* clipboardTab() const { return m_clipboard; }
    SettingsPluginsTab* pluginsTab() const { return m_plugins; }
    QWidget* tabWidget(SettingsTab tab) const;

    // The building blocks every tab makes its rows of.
    static SettingsLabelBlock* labelBlock(const QString& title, const QString& subtitle);
    // A framed row: the label block on the left, the trailing control on the right.
    static SettingsRowFrame* settingsRow(
        const QString& title, const QString& subtitle, QWidget* trailing);
    // A one-line (wrapping) status message in a palette role.
    static SettingsText* statusText(const QString& message, SettingsText::Role role);
    static SettingsBadge* statusBadge(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Around the window's content.
    static constexpr int margin = 24;
    // Around the pages inside the scroll area: room for the shadow of their card.
    static QMargins pageMargins();

    SettingsStore& m_settings;
    SettingsTab m_selectedTab = SettingsTab::general;
    SettingsHeader* m_header;
    SettingsTabSwitcher* m_tabSwitcher;
    QScrollArea* m_scrollArea;
    SettingsGeneralTab* m_general;
    SettingsDrawerTab* m_drawer;
    SettingsClipboardTab* m_clipboard;
    SettingsPluginsTab* m_plugins;
    QWidget* m_pages;
    QVariantAnimation m_pageMotion;
};
