/*
 * Assembles the drawer in one column (header, banner, search bar, filter tabs, clip list, preview,
 * footer) and keeps it in step with the monitor and the settings. The selection is held as a clip
 * id, and every change goes through setSelectedClipID, which marks it in the model and emits
 * selectedClipIDChanged, refreshing the preview. While shown, the view filters the application's
 * events, so each key press in its window goes once through DrawerKeyRouter and becomes a paste, a
 * selection or filter step, or a focus move. At most one alert sheet is open at a time, and while
 * it is, keys are not the drawer's.
 */
#include "Features/Drawer/DrawerView.h"

#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/ClipRowDelegate.h"
#include "Features/Drawer/DrawerAlertSheet.h"
#include "Features/Drawer/DrawerBannerButton.h"
#include "Features/Drawer/DrawerFilterBar.h"
#include "Features/Drawer/DrawerFooterBar.h"
#include "Features/Drawer/DrawerHeaderBar.h"
#include "Features/Drawer/DrawerPreviewSection.h"
#include "Features/Drawer/DrawerSearchBar.h"
#include "Features/Drawer/DrawerSelection.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Platform/SystemTranslator.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Settings/SettingsStore.h"
#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechBackground.h"
#include "Utils/TechTheme.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The tabs in order; moving left from the first wraps to the last.
constexpr ClipFilter filterOrder[]
    = { ClipFilter::all, ClipFilter::text, ClipFilter::media, ClipFilter::document };
// Must match the length of filterOrder: positionOf, moveFilter and the tab click handler all index
// filterOrder with numbers below it.
constexpr int filterCount = 4;
// The position of ClipFilter::media in filterOrder, handed to the filter bar.
constexpr int mediaTab = 2;

// A filter missing from filterOrder comes back as 0, the position of ClipFilter::all.
int positionOf(ClipFilter filter)
{
    for (int i = 0; i < filterCount; ++i) {
        if (filterOrder[i] == filter) {
            return i;
        }
    }
    return 0;
}

// Titles in tab order, so tab i of the filter bar stands for filterOrder[i] everywhere below.
QStringList filterTitles()
{
    QStringList titles;
    for (const ClipFilter filter : filterOrder) {
        titles << title(filter);
    }
    return titles;
}

} // namespace

DrawerView::DrawerView(ClipboardMonitorService& monitor, SettingsStore& settings,
    DrawerSelectionResetSignal& selectionResetSignal, PasteAction onPaste,
    std::function<void()> onOpenSettings, std::unique_ptr<SystemTranslator> translator,
    QWidget* parent)
    : QWidget(parent)
    , m_monitor(monitor)
    , m_settings(settings)
    , m_reset(selectionResetSignal)
    , m_onPaste(std::move(onPaste))
    , m_onOpenSettings(std::move(onOpenSettings))
{
    setObjectName(QStringLiteral("DrawerView"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(16, 16, 16, 16);
    m_layout->setSpacing(12);

    m_header = new DrawerHeaderBar(this);
    m_banner = new DrawerBannerButton(this);
    m_search = new DrawerSearchBar([this] { return m_settings.visualTheme(); }, this);
    m_filters = new DrawerFilterBar(filterTitles(), mediaTab, this);
    m_model = new ClipListModel(this);
    m_list = new ClipListView(this);
    // The delegate is parented to the list and reads its rows from the model.
    m_delegate = new ClipRowDelegate(*m_model, m_list);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_footer = new DrawerFooterBar(this);
    // The preview asks for the selection through a callback at each rebuild, so it sees the
    // current id; its paste runs through paste() here, which hands over any whole text it has
    // read.
    m_preview = new DrawerPreviewSection(
        m_monitor, m_settings, [this] { return selectedClip(); },
        [this](const ClipItem& clip) { paste(clip); }, std::move(translator), this);

    m_layout->addWidget(m_header);
    m_layout->addWidget(m_banner);
    m_layout->addWidget(m_search);
    m_layout->addWidget(m_filters);
    // Stretch 1: the list takes the height the other rows leave.
    m_layout->addWidget(m_list, 1);
    m_layout->addWidget(m_preview);
    m_layout->addWidget(m_footer);

    // The state as it stands now; the change handlers below run only for later changes.
    m_model->setClips(m_monitor.clips());
    m_header->setClipCount(static_cast<int>(m_monitor.clips().size()));
    m_header->setPaused(m_settings.monitoringPaused());
    m_search->setText(m_monitor.searchText());
    m_filters->setSelectedIndex(positionOf(m_monitor.filter()));
    // Run once by hand so the banner starts shown or hidden as the monitor says.
    onBannerChanged();

    connect(m_header, &DrawerHeaderBar::settingsRequested, this, [this] {
        if (m_onOpenSettings) {
            m_onOpenSettings();
        }
    });
    connect(m_banner, &QAbstractButton::clicked, this, &DrawerView::showMessageDetail);
    // Typed text goes to the monitor, and its searchTextChanged comes back through
    // DrawerSearchBar::setText, which does not emit textEdited, so the round trip ends there.
    connect(m_search, &DrawerSearchBar::textEdited, this,
        [this](const QString& text) { m_monitor.setSearchText(text); });
    connect(m_search, &DrawerSearchBar::clearRequested, this,
        [this] { m_monitor.setSearchText(QString()); });
    connect(m_filters, &DrawerFilterBar::tabClicked, this, [this](int index) {
        // The clamp keeps an index from the bar inside filterOrder; 7 would pick the last tab.
        m_monitor.setFilter(filterOrder[std::clamp(index, 0, filterCount - 1)]);
    });
    // After a click that changed the selection, centring waits one double-click interval, so the
    // row stays under the pointer for a second click; at the timeout it centres only if the
    // clicked clip is still the selected one.
    m_clickCentre = new QTimer(this);
    m_clickCentre->setSingleShot(true);
    m_clickCentre->setInterval(QApplication::doubleClickInterval());
    connect(m_clickCentre, &QTimer::timeout, this, [this] {
        if (m_clickedClipID && m_clickedClipID == m_selectedClipID) {
            m_list->centreOnRow(m_model->rowOf(*m_clickedClipID), true);
        }
    });
    connect(m_list, &ClipListView::rowClicked, this, &DrawerView::selectClickedRow);
    connect(m_list, &ClipListView::rowDoubleClicked, this, [this](int row) {
        // A row index outside the model is ignored.
        if (row >= 0 && row < m_model->rowCount()) {
            paste(m_model->clips().at(row));
        }
    });
    connect(m_footer, &DrawerFooterBar::clearRequested, this, &DrawerView::showClearAlert);
    // Every selection change rebuilds the preview's inputs.
    connect(this, &DrawerView::selectedClipIDChanged, m_preview, &DrawerPreviewSection::refresh);

    connect(&m_monitor, &ClipboardMonitorService::clipsChanged, this, &DrawerView::onClipsChanged);
    connect(&m_monitor, &ClipboardMonitorService::searchTextChanged, this,
        [this](const QString& text) { m_search->setText(text); });
    connect(&m_monitor, &ClipboardMonitorService::filterChanged, this,
        [this](ClipFilter filter) { m_filters->setSelectedIndex(positionOf(filter)); });
    connect(&m_monitor, &ClipboardMonitorService::bannerMessageChanged, this,
        &DrawerView::onBannerChanged);
    // last starts at the id current when the view is built and, the lambda being mutable, keeps
    // its value from call to call.
    connect(&m_monitor, &ClipboardMonitorService::proResultClipIDChanged, this,
        [this, last = m_monitor.proResultClipID()](const std::optional<QString>& id) mutable {
            // Only a different clip moves the selection; publishing the same result again
            // leaves the selection where the user put it.
            if (id == last) {
                return;
            }
            last = id;
            setSelectedClipID(
                DrawerSelection::afterResult(m_selectedClipID, id, m_model->idIndex()));
        });
    connect(&m_reset, &DrawerSelectionResetSignal::generationChanged, this, [this] {
        // Payload files may have gone while the drawer was closed.
        m_model->thumbnails().revalidate();
        resetSelectionToFirstClip();
    });
    connect(&m_settings, &SettingsStore::monitoringPausedChanged, this,
        [this](bool paused) { m_header->setPaused(paused); });
}

DrawerView::~DrawerView()
{
    // Takes the application-wide filter away if the view is destroyed while it is still installed.
    removeKeyboardMonitor();
}

// A copy of the model's clip at the selected row; none when nothing is selected or the selected id
// is not listed.
std::optional<ClipItem> DrawerView::selectedClip() const
{
    const auto index = selectedIndex();
    if (!index) {
        return std::nullopt;
    }
    return m_model->clips().at(*index);
}

std::optional<int> DrawerView::selectedIndex() const
{
    // The model mirrors the monitor's list and finds a row by id without walking it.
    if (!m_selectedClipID) {
        return std::nullopt;
    }
    const int row = m_model->rowOf(*m_selectedClipID);
    return row >= 0 ? std::optional<int>(row) : std::nullopt;
}

void DrawerView::focusSearchField()
{
    m_search->field()->setFocus(Qt::OtherFocusReason);
}

QString DrawerView::clearAlertTitle(ClipFilter filter)
{
    return QStringLiteral("Clear ") + title(filter) + QStringLiteral(" clips?");
}

QString DrawerView::clearAlertMessage(ClipFilter filter)
{
    if (filter == ClipFilter::all) {
        return QStringLiteral("This deletes every saved clipboard item and stored payload.");
    }
    return QStringLiteral("This deletes all saved ") + title(filter).toLower()
        + QStringLiteral(" clips in the current category.");
}

// Every selection change passes here. It drops the clip remembered from beyond the first page, so
// onClipsChanged sets that again after this call. It emits even when the id is unchanged, which
// refreshes the preview; it scrolls only for a real id and when asked.
void DrawerView::setSelectedClipID(const std::optional<QString>& id, bool scroll)
{
    m_selectionBeyondFirstPage.reset();
    m_selectedClipID = id;
    m_model->setSelectedId(id);
    if (id && scroll) {
        m_list->centreOnRow(m_model->rowOf(*id), true);
    }
    Q_EMIT selectedClipIDChanged(id);
}

void DrawerView::resetSelectionToFirstClip()
{
    setSelectedClipID(DrawerSelection::first(m_model->idIndex()));
}

void DrawerView::moveSelection(int delta)
{
    setSelectedClipID(DrawerSelection::moved(m_selectedClipID, m_model->idIndex(), delta));
}

// Example: on All (position 0) with delta -1, movedFilter gives 3 and Document becomes the filter;
// the selection then goes to the first clip the model lists.
void DrawerView::moveFilter(int delta)
{
    const int next
        = DrawerSelection::movedFilter(positionOf(m_monitor.filter()), delta, filterCount);
    m_monitor.setFilter(filterOrder[next]);
    resetSelectionToFirstClip();
}

void DrawerView::paste(const ClipItem& clip)
{
    if (m_onPaste) {
        // A long text read for the preview already goes along, so it is not read again.
        m_onPaste(m_preview->withWholeText(clip));
    }
}

// A click selects without scrolling. Only a click that changed the selection arms the centring
// timer, so clicks on the already selected row leave the list where it is.
void DrawerView::selectClickedRow(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        return;
    }
    const QString id = m_model->clips().at(row).id;
    const bool changed = m_selectedClipID != id;
    setSelectedClipID(id, false);
    if (changed) {
        m_clickedClipID = id;
        m_clickCentre->start();
    }
}

// Three cases: the whole list replaces the model and the header count; the start of a list goes to
// the model as its leading rows when it has at least as many clips as the view needs rows to fill;
// a shorter start changes nothing until the whole list comes. The header count waits for the whole
// list in both other cases.
void DrawerView::onClipsChanged()
{
    const QList<ClipItem>& clips = m_monitor.clips();
    const bool whole = m_monitor.clipsComplete();
    if (whole) {
        m_model->setClips(clips);
        m_header->setClipCount(static_cast<int>(clips.size()));
    } else if (m_list->rowsToFillView() <= clips.size()) {
        // The start of a longer list; the rest follows, added below it.
        m_model->setLeadingClips(clips);
    } else {
        // Scrolled further down than the start of the list reaches: the rows in view stay
        // until the whole list is there.
        return;
    }
    // A clip remembered from an earlier partial list wins over the current selection. Example: the
    // clip at row 300 is selected and a 50-clip start arrives; afterListChange gives the first
    // clip, the view scrolls to it and the row-300 id is remembered; when the whole list arrives
    // still listing it, that id is selected again, without a scroll since next equals wanted.
    const std::optional<QString> wanted
        = m_selectionBeyondFirstPage ? m_selectionBeyondFirstPage : m_selectedClipID;
    const auto next = DrawerSelection::afterListChange(wanted, m_model->idIndex());
    setSelectedClipID(next, next != wanted);
    // After setSelectedClipID, which would otherwise clear it; a whole list never leaves a
    // remembered clip behind.
    if (!whole && next != wanted) {
        m_selectionBeyondFirstPage = wanted;
    }
}

void DrawerView::onBannerChanged()
{
    const auto& message = m_monitor.bannerMessage();
    // An empty message counts as none; the failure style is set only while a message shows.
    const bool shown = message && !message->isEmpty();
    m_banner->setFailure(shown && m_monitor.bannerIsFailure());
    m_banner->setText(shown ? *message : QString());
    m_banner->setVisible(shown);
    // The text changed, so the layout asks for the banner's size again.
    m_banner->updateGeometry();
}

void DrawerView::showClearAlert()
{
    // One alert at a time; a request while either is open does nothing.
    if (m_clearAlert || m_detailAlert) {
        return;
    }
    const ClipFilter filter = m_monitor.filter();
    auto* sheet = new DrawerAlertSheet(clearAlertTitle(filter), clearAlertMessage(filter),
        { { QStringLiteral("Cancel"), DrawerAlertSheet::Role::cancel },
            { QStringLiteral("Clear"), DrawerAlertSheet::Role::destructive } },
        this);
    sheet->setObjectName(QStringLiteral("ClearAlert"));
    connect(sheet, &DrawerAlertSheet::chosen, this, [this](int index) {
        // Index 1 is the Clear button, second in the list above; Cancel, index 0, only closes.
        if (index == 1) {
            m_monitor.clearCurrentFilter();
            resetSelectionToFirstClip();
        }
        alertClosed();
    });
    m_clearAlert = sheet;
    sheet->open();
}

void DrawerView::showMessageDetail()
{
    if (m_clearAlert || m_detailAlert) {
        return;
    }
    // The message is taken now and captured by the lambda, so Copy writes what the alert shows
    // even if the banner changes meanwhile.
    const QString message = m_banner->text();
    auto* sheet = new DrawerAlertSheet(QStringLiteral("Message Detail"), message,
        { { QStringLiteral("Copy"), DrawerAlertSheet::Role::normal },
            { QStringLiteral("OK"), DrawerAlertSheet::Role::cancel } },
        this);
    sheet->setObjectName(QStringLiteral("MessageDetailAlert"));
    sheet->setMessageSelectable(true);
    connect(sheet, &DrawerAlertSheet::chosen, this, [this, message](int index) {
        // Index 0 is Copy; OK only closes.
        if (index == 0) {
            // Written like any other application's copy: the monitor's next poll may store it.
            QGuiApplication::clipboard()->setText(message, QClipboard::Clipboard);
        }
        alertClosed();
    });
    m_detailAlert = sheet;
    sheet->open();
}

void DrawerView::alertClosed()
{
    // The keys belong to the drawer again: its search field, in a window that has the keyboard.
    focusSearchField();
    // Only then; an active window already has the keyboard.
    if (!window()->isActiveWindow()) {
        Q_EMIT keyboardWanted();
    }
}

// The pixmap is rebuilt only when its key changes (size, pixel ratio, both themes, translucency,
// the list's frame); every other paint reuses it. It is sized in device pixels with the ratio set,
// so painting stays in logical coordinates: a 400x600 view at ratio 2 gets an 800x1200 pixmap.
const QPixmap& DrawerView::background()
{
    const qreal ratio = devicePixelRatioF();
    const bool translucent = window()->testAttribute(Qt::WA_TranslucentBackground);
    const AppVisualTheme theme = m_settings.visualTheme();
    const AppVisualTheme active = TechTheme::activeTheme();
    const QRect frame = m_list->geometry();
    const QString key = QStringLiteral("%1x%2@%3 %4 %5 %6 %7,%8,%9,%10")
                            .arg(width())
                            .arg(height())
                            .arg(ratio)
                            .arg(rawValue(theme), rawValue(active))
                            .arg(translucent)
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height());
    if (key == m_backgroundKey && !m_background.isNull()) {
        return m_background;
    }
    m_backgroundKey = key;
    m_background = QPixmap(size() * ratio);
    m_background.setDevicePixelRatio(ratio);
    m_background.fill(Qt::transparent);
    QPainter painter(&m_background);
    TechBackground::paint(painter, rect(), theme, translucent ? 0.94 : 1.0);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::palette(active);
    QPainterPath outline;
    // Half a pixel outside the list, so the 1-pixel line sits on the pixel row just beyond the
    // list's edge.
    outline.addRoundedRect(QRectF(frame).adjusted(-0.5, -0.5, 0.5, 0.5), 12, 12);
    painter.setPen(QPen(ThemePalette::withOpacity(p.line, 0.5), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
    return m_background;
}

bool DrawerView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The list's outline is drawn on this view's background, just outside the list, where the
    // list's own repaint does not reach: a list the layout grows or shrinks (the preview
    // switched on or off) has its old outline wiped and the new one drawn.
    const QRect listFrame = m_list ? m_list->geometry() : QRect();
    if (listFrame != m_outlinedListFrame) {
        // The union of the old and new frames, widened by 2 pixels for the line and its
        // antialiasing: a list shrinking from rows 100 to 499 down to 100 to 399 repaints rows 98
        // to 501, old bottom edge included.
        update(m_outlinedListFrame.united(listFrame).adjusted(-2, -2, 2, 2));
        m_outlinedListFrame = listFrame;
    }
    return handled;
}

void DrawerView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // In a translucent window the pixmap replaces the pixels, alpha included, instead of being
    // blended over what was painted there before.
    if (window()->testAttribute(Qt::WA_TranslucentBackground)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
    }
    const QRect area = event->rect();
    // Only the damaged area is drawn; its source rectangle is scaled by the pixel ratio because
    // the pixmap is measured in device pixels.
    painter.drawPixmap(area, background(),
        QRectF(area.topLeft() * devicePixelRatioF(), area.size() * devicePixelRatioF()));
}

void DrawerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing starts at the first listed clip and puts the key filter back; hideEvent takes
    // the filter away.
    resetSelectionToFirstClip();
    installKeyboardMonitorIfNeeded();
}

void DrawerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    removeKeyboardMonitor();
}

void DrawerView::installKeyboardMonitorIfNeeded()
{
    // The flag keeps the filter from being installed again on repeated shows.
    if (m_keyboardMonitorInstalled || !qApp) {
        return;
    }
    qApp->installEventFilter(this);
    m_keyboardMonitorInstalled = true;
}

void DrawerView::removeKeyboardMonitor()
{
    if (!m_keyboardMonitorInstalled) {
        return;
    }
    if (qApp) {
        qApp->removeEventFilter(this);
    }
    m_keyboardMonitorInstalled = false;
}

bool DrawerView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Every event reaching the application while the drawer shows passes here first, to track how
    // the preview editor was entered.
    noteEditorEntry(watched, event);
    if (type == QEvent::MouseButtonPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == window() && !window()->isActiveWindow()) {
        // The window manager gives the keyboard only to windows it manages; a press in the
        // drawer while another window has it asks for it back.
        Q_EMIT keyboardWanted();
    }
    if ((type != QEvent::KeyPress && type != QEvent::ShortcutOverride)
        || !watched->isWidgetType()) {
        // A key reaches the window first and then its focused widget; acting only on the
        // widget delivery handles every press once.
        return QWidget::eventFilter(watched, event);
    }
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != window() || m_clearAlert || m_detailAlert) {
        // Keys of other windows, and of an open alert, are not the drawer's.
        return false;
    }
    // ShortcutOverride comes before KeyPress for the same press; only the KeyPress acts, the
    // override only claims the key.
    return handleKey(widget, static_cast<QKeyEvent*>(event), type == QEvent::KeyPress);
}

bool DrawerView::isPreviewEditor(const QWidget* widget) const
{
    const auto* editor = qobject_cast<const QPlainTextEdit*>(widget);
    // Only a writable plain-text editor inside the preview counts; a read-only view does not.
    return editor && !editor->isReadOnly() && m_preview->isAncestorOf(editor);
}

void DrawerView::noteEditorEntry(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::MouseButtonPress) {
        return;
    }
    if (!watched->isWidgetType()) {
        return;
    }
    auto* widget = static_cast<QWidget*>(watched);
    const auto* editor = qobject_cast<const QPlainTextEdit*>(widget);
    if (!editor && widget->parentWidget()) {
        // A press lands on the editor's viewport.
        editor = qobject_cast<const QPlainTextEdit*>(widget->parentWidget());
    }
    if (!editor || editor->isReadOnly() || !m_preview->isAncestorOf(editor)) {
        return;
    }
    // A press inside the editor marks it entered. A focus change marks it entered only when the
    // mouse brought the focus, so Tab, or any other reason that is not a returning one, gives
    // editorByTab.
    if (type == QEvent::MouseButtonPress) {
        m_editorEntered = true;
        return;
    }
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // The same focus coming back leaves the editor as it was.
    if (!KeyboardFocusRing::isFocusReturning(reason)) {
        m_editorEntered = reason == Qt::MouseFocusReason;
    }
}

DrawerKeyFocus DrawerView::keyboardFocus(const QWidget* receiver) const
{
    // Checked in this order; a widget that is neither the field, the editor nor a tracked control
    // of the view is elsewhere.
    if (receiver == m_search->field()) {
        return DrawerKeyFocus::searchField;
    }
    if (isPreviewEditor(receiver)) {
        return m_editorEntered ? DrawerKeyFocus::editor : DrawerKeyFocus::editorByTab;
    }
    if (isAncestorOf(receiver) && KeyboardFocusRing::isTracked(receiver)) {
        return DrawerKeyFocus::control;
    }
    return DrawerKeyFocus::elsewhere;
}

QList<QWidget*> DrawerView::tabStops() const
{
    struct Stop
    {
        QWidget* widget;
        int row;
        int x;
    };
    QList<Stop> stops;
    QWidget* editor = nullptr;
    // An open alert keeps Tab among its own buttons, as a dialog does.
    QWidget* alert = m_clearAlert ? m_clearAlert.data() : m_detailAlert.data();
    const QWidget* scope = alert ? alert : this;
    const QList<QWidget*> children = scope->findChildren<QWidget*>();
    for (QWidget* child : children) {
        // Hidden, disabled or other-window widgets are no stop.
        if (!child->isVisible() || !child->isEnabled() || child->window() != window()) {
            continue;
        }
        if (alert) {
            // Inside an alert any widget that takes Tab focus is a stop, and the preview editor is
            // not looked for.
            if (child->focusPolicy() & Qt::TabFocus) {
                const QRect place(child->mapTo(this, QPoint(0, 0)), child->size());
                stops.append({ child, qRound(place.center().y() / 8.0), place.x() });
            }
            continue;
        }
        if (const auto* text = qobject_cast<const QPlainTextEdit*>(child)) {
            if (!text->isReadOnly() && m_preview->isAncestorOf(text)) {
                editor = child;
            }
            continue;
        }
        // The controls that show the ring, and the search field, which shows its caret.
        if (child != m_search->field() && !KeyboardFocusRing::isTracked(child)) {
            continue;
        }
        const QRect place(child->mapTo(this, QPoint(0, 0)), child->size());
        // Controls of one line of the layout share their middle; a few pixels either way
        // still count as one line.
        stops.append({ child, qRound(place.center().y() / 8.0), place.x() });
    }
    // Rows first, then left to right: centres at y 40 and 43 both round to row 5 and sort by x.
    // stable_sort keeps findChildren's order for equal places.
    std::stable_sort(stops.begin(), stops.end(),
        [](const Stop& a, const Stop& b) { return a.row != b.row ? a.row < b.row : a.x < b.x; });
    QList<QWidget*> order;
    for (const Stop& stop : stops) {
        order << stop.widget;
    }
    // Last, so that Tab never lands in it before every control was passed.
    if (editor) {
        order << editor;
    }
    return order;
}

void DrawerView::moveFocus(bool forward)
{
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty()) {
        return;
    }
    const auto count = stops.size();
    const auto at = stops.indexOf(window()->focusWidget());
    // Wraps both ways; going back adds count - 1 instead of subtracting 1, so the index stays
    // non-negative: with 5 stops, back from 0 gives 4. Focus outside the list starts at the first
    // stop, or the last going back.
    const auto next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    stops.at(next)->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

bool DrawerView::focusNextPrevChild(bool next)
{
    // Qt moves the focus on when the focused control hides: along the drawer's own order.
    moveFocus(next);
    // True tells Qt the move is done, so its own focus chain is not used.
    return true;
}

void DrawerView::typeInSearch(const QKeyEvent& event)
{
    QLineEdit* field = m_search->field();
    field->setFocus(Qt::OtherFocusReason);
    QKeyEvent copy(event.type(), event.key(), event.modifiers(), event.nativeScanCode(),
        event.nativeVirtualKey(), event.nativeModifiers(), event.text(), event.isAutoRepeat(),
        event.count());
    // The copy runs through this view's filter again, but with the search field as receiver the
    // router passes it on, so it reaches the field once; the original press is accepted and
    // stopped by handleKey.
    QCoreApplication::sendEvent(field, &copy);
}

bool DrawerView::handleKey(QWidget* receiver, QKeyEvent* event, bool act)
{
    using Action = DrawerKeyDecision::Action;
    // Runs twice for a press, for ShortcutOverride with act false and for KeyPress with act true,
    // both reaching the same decision. Accepting the override makes Qt deliver the key as a press
    // instead of firing a child's shortcut.
    const DrawerKeyFocus focus = keyboardFocus(receiver);
    const DrawerKeyDecision decision = DrawerKeyRouter::route(event->key(), event->modifiers(),
        selectedIndex().has_value(), m_model->rowCount(), focus, event->text());
    if (!decision.consumed()) {
        if (act && focus == DrawerKeyFocus::editorByTab && !event->text().isEmpty()) {
            // Typed in: the editor is the user's now, and its Tab types a tab.
            m_editorEntered = true;
        }
        return false;
    }
    event->accept();
    if (!act) {
        // Claimed before any shortcut of a child can take it; the press itself follows.
        return true;
    }
    switch (decision.action) {
    case Action::pasteSelected:
        // The selected id may have no listed clip; then Return does nothing.
        if (const auto clip = selectedClip()) {
            paste(*clip);
        }
        break;
    case Action::pasteAt:
        // The router gives index n - 1 only when n is at most rowCount, so the row exists: Ctrl+3
        // with 5 rows pastes row 2.
        paste(m_model->clips().at(decision.index));
        break;
    case Action::previousClip:
        moveSelection(-1);
        break;
    case Action::nextClip:
        moveSelection(1);
        break;
    case Action::previousFilter:
        moveFilter(-1);
        break;
    case Action::nextFilter:
        moveFilter(1);
        break;
    case Action::focusSearch:
        m_search->field()->setFocus(Qt::ShortcutFocusReason);
        m_search->field()->selectAll();
        break;
    case Action::typeInSearch:
        typeInSearch(*event);
        break;
    case Action::focusNext:
        moveFocus(true);
        break;
    case Action::focusPrevious:
        moveFocus(false);
        break;
    case Action::passOn:
        break;
    }
    return true;
}
