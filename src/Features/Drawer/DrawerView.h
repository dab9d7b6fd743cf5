#pragma once

#include "Features/Drawer/DrawerAlertSheet.h"
#include "Features/Drawer/DrawerKeyRouter.h"
#include "Models/ClipItem.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ClipboardMonitorService;
class ClipListModel;
class ClipListView;
class ClipRowDelegate;
class DrawerBannerButton;
class DrawerFilterBar;
class DrawerFooterBar;
class DrawerHeaderBar;
class DrawerPreviewSection;
class DrawerSearchBar;
class DrawerSelectionResetSignal;

class QTimer;
class QVBoxLayout;
class SettingsStore;
class SystemTranslator;

// The whole content of the drawer panel: header, banner, search field, filter tabs, the clip
// list and the footer, over the themed background. It observes the monitor, the settings and
// the reset signal, writes only the monitor's search text and filter (and the clipboard, from
// the banner's alert), and routes every key press of the drawer's window through one table.
class DrawerView : public QWidget
{
    Q_OBJECT

public:
    using PasteAction = std::function<void(const ClipItem&)>;

    DrawerView(ClipboardMonitorService& monitor, SettingsStore& settings,
        DrawerSelectionResetSignal& selectionResetSignal, PasteAction onPaste,
        std::function<void()> onOpenSettings, std::unique_ptr<SystemTranslator> translator,
        QWidget* parent = nullptr);
    ~DrawerView() override;

    std::optional<QString> selectedClipID() const { return m_selectedClipID; }
    std::optional<ClipItem> selectedClip() const;
    std::optional<int> selectedIndex() const;

    void focusSearchField();

    // The parts, for the window controller and for tests.
    DrawerHeaderBar* header() const { return m_header; }
    DrawerBannerButton* banner() const { return m_banner; }
    DrawerSearchBar* searchBar() const { return m_search; }
    DrawerFilterBar* filterBar() const { return m_filters; }
    ClipListView* clipList() const { return m_list; }
    ClipListModel* clipModel() const { return m_model; }
    DrawerFooterBar* footer() const { return m_footer; }
    DrawerPreviewSection* preview() const { return m_preview; }
    // The open alert, if any.
    DrawerAlertSheet* clearAlert() const { return m_clearAlert; }
    DrawerAlertSheet* messageDetailAlert() const { return m_detailAlert; }

    // The clear alert's texts for a filter.
    static QString clearAlertTitle(ClipFilter filter);
    static QString clearAlertMessage(ClipFilter filter);

Q_SIGNALS:
    void selectedClipIDChanged(const std::optional<QString>& id);
    // The drawer wants the keyboard back: pressed while another window had it, or an alert
    // closed.
    void keyboardWanted();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void setSelectedClipID(const std::optional<QString>& id, bool scroll = true);
    void resetSelectionToFirstClip();
    void moveSelection(int delta);
    void moveFilter(int delta);
    // The widget is the preview's text editor, whose arrows move its cursor.
    bool isPreviewEditor(const QWidget* widget) const;
    void paste(const ClipItem& clip);
    void selectClickedRow(int row);

    void onClipsChanged();
    void onBannerChanged();
    void showClearAlert();
    void showMessageDetail();
    void installKeyboardMonitorIfNeeded();
    void removeKeyboardMonitor();
    // receiver: the widget the key is delivered to, the focused one of the drawer's window.
    bool handleKey(QWidget* receiver, QKeyEvent* event, bool act);
    DrawerKeyFocus keyboardFocus(const QWidget* receiver) const;
    // The controls Tab stops at, top to bottom and left to right, the text clip editor last.
    QList<QWidget*> tabStops() const;
    void moveFocus(bool forward);
    void typeInSearch(const QKeyEvent& event);
    void noteEditorEntry(QObject* watched, QEvent* event);
    void alertClosed();
    const QPixmap& background();

    ClipboardMonitorService& m_monitor;
    SettingsStore& m_settings;
    DrawerSelectionResetSignal& m_reset;
    PasteAction m_onPaste;
    std::function<void()> m_onOpenSettings;

    std::optional<QString> m_selectedClipID;
    // The clip selected before the start of a list left it out: selected again if the whole
    // list has it.
    std::optional<QString> m_selectionBeyondFirstPage;
    bool m_keyboardMonitorInstalled = false;
    // The text clip editor was clicked into or typed in since it took the keyboard: its Tab
    // key types a tab. Reached by Tab only, Tab moves on.
    bool m_editorEntered = false;

    QVBoxLayout* m_layout = nullptr;
    DrawerHeaderBar* m_header = nullptr;
    DrawerBannerButton* m_banner = nullptr;
    DrawerSearchBar* m_search = nullptr;
    DrawerFilterBar* m_filters = nullptr;
    ClipListModel* m_model = nullptr;
    ClipRowDelegate* m_delegate = nullptr;
    ClipListView* m_list = nullptr;
    DrawerFooterBar* m_footer = nullptr;
    DrawerPreviewSection* m_preview = nullptr;
    QPointer<DrawerAlertSheet> m_clearAlert;
    QPointer<DrawerAlertSheet> m_detailAlert;
    // The background with the list's frame, painted once per size and theme: a frame of the
    // slide or a keystroke repaints from it.
    QPixmap m_background;
    QString m_backgroundKey;
    // Where the list stood when its outline was last asked to be drawn.
    QRect m_outlinedListFrame;
    // A clicked row is centred once the double-click interval has passed, so that the second
    // click of a double click still lands on the row the first one chose.
    QTimer* m_clickCentre = nullptr;
    std::optional<QString> m_clickedClipID;
};
