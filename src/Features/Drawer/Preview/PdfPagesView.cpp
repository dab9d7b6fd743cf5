/*
 * Lays out a PDF's pages in one scrollable column and paints the page pictures a PdfRenderClient
 * sends back. The renderer starts with the view and on each show, and stops on each hide. Page
 * sizes from it feed layOut(), which fills m_tops, m_heights and m_widths at the fit-to-width
 * scale times m_zoom. Scrolling and resizing start a short single-shot timer for
 * askForVisiblePages(), which drops pictures far from view and asks for pages missing or at the
 * wrong width. takePage() stores what arrives and repaints only that page's rectangle.
 */
#include "Features/Drawer/Preview/PdfPagesView.h"

#include "Features/Drawer/ClipListScrollBar.h"
#include "Render/RenderProtocol.h"

#include <QKeySequence>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pages kept rendered on either side of those in view, so a small scroll back shows them at once.
constexpr int kKeptAround = 3;
// Scrolling and resizing ask for pages at most this often.
constexpr int kAskEveryMs = 30;

} // namespace

PdfPagesView::PdfPagesView(const QString& pdfPath, bool interactive, QWidget* parent)
    : QAbstractScrollArea(parent)
    , m_pdfPath(pdfPath)
    , m_interactive(interactive)
{
    setObjectName(QStringLiteral("FilePdf"));
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Only the interactive view scrolls sideways; the vertical bar stays hidden and m_indicator,
    // built on it, shows the position instead.
    setHorizontalScrollBarPolicy(interactive ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    m_indicator = new ClipListScrollBar(*verticalScrollBar(), this);
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);

    if (interactive) {
        const auto shortcut = [this](const QKeySequence& keys, auto action) {
            auto* s = new QShortcut(keys, this);
            // WindowShortcut: the keys work anywhere in the window, not only while the view has
            // focus.
            s->setContext(Qt::WindowShortcut);
            connect(s, &QShortcut::activated, this, action);
        };
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), &PdfPagesView::zoomIn);
        // Ctrl++ is Ctrl+Shift+= on most layouts; the = alone counts as well.
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), &PdfPagesView::zoomIn);
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus), &PdfPagesView::zoomOut);
        shortcut(QKeySequence(Qt::CTRL | Qt::Key_0), &PdfPagesView::fitWidth);
    }

    // Scrolling and resizing start it only when idle, so a burst of them asks at most once per
    // kAskEveryMs; zoomAround restarts it, moving the ask later.
    m_ask.setSingleShot(true);
    m_ask.setInterval(kAskEveryMs);
    connect(&m_ask, &QTimer::timeout, this, &PdfPagesView::askForVisiblePages);

    // Started before the view is placed: the file opens while the view is laid out.
    startRenderer();
}

void PdfPagesView::startRenderer()
{
    // One client at a time; another show while one runs does nothing.
    if (m_client)
        return;
    m_client = new PdfRenderClient(m_pdfPath, this);
    connect(m_client, &PdfRenderClient::opened, this, [this] {
        // Opened again after a pause: the pages measured before stay as they are.
        if (m_pageSizes.size() != m_client->pageCount())
            m_pageSizes = m_client->pageSizes();
        if (!isVisible()) {
            // Made for a view not shown (yet): the renderer is not needed until it is.
            stopRenderer();
        }
        // Laid out even after stopping, so the view has its geometry when shown;
        // askForVisiblePages then returns at once, since m_client is null.
        layOutKeepingTop();
        askForVisiblePages();
        viewport()->update();
        // Users hear opened() once, though a new client opens the file again on each show.
        if (!std::exchange(m_opened, true))
            Q_EMIT opened();
    });
    connect(m_client, &PdfRenderClient::failed, this, &PdfPagesView::failed);
    connect(m_client, &PdfRenderClient::pageMeasured, this, [this](int page) {
        // page must be below the count taken at opened, since m_pageSizes is indexed without a
        // check.
        m_pageSizes[page] = m_client->pageSizes().at(page);
        layOutKeepingTop();
    });
    connect(m_client, &PdfRenderClient::pageRendered, this, &PdfPagesView::takePage);
}

void PdfPagesView::stopRenderer()
{
    if (!m_client)
        return;
    // Its process group is killed as it goes. Later, since this may run inside one of its
    // own signals; disconnected now, so nothing of it reaches the view any more.
    m_client->disconnect(this);
    std::exchange(m_client, nullptr)->deleteLater();
}

void PdfPagesView::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    startRenderer();
}

void PdfPagesView::hideEvent(QHideEvent* event)
{
    QAbstractScrollArea::hideEvent(event);
    // m_shown keeps its pictures, so on the next show the pages are painted before a fresh client
    // sends new ones.
    stopRenderer();
}

void PdfPagesView::setZoom(double zoom)
{
    zoomAround(zoom, QPointF(viewport()->width() / 2.0, viewport()->height() / 2.0));
}

void PdfPagesView::zoomAround(double zoom, QPointF anchor)
{
    // Clamped before comparing, so asking past a limit while already at it changes nothing.
    zoom = std::clamp(zoom, minimumZoom, maximumZoom);
    if (std::abs(zoom - m_zoom) < 1e-9)
        return;
    // With no layout there is no page to anchor to; the zoom is stored and the first layOut uses
    // it.
    if (m_tops.empty()) {
        m_zoom = zoom;
        return;
    }
    // The point of the page under the anchor stays under it.
    const QPointF point
        = anchor + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // upper_bound gives the first page starting below the point; the one before holds it, or page
    // 0 in the top margin. Example: tops 16, 1000, 1984 and y 1500 give page 1.
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), qint64(point.y()));
    const int page = std::max(0, int(after - m_tops.begin()) - 1);
    const QRect before = pageRect(page);
    // Fractions of the page, below 0 or past 1 in a margin or the spacing; max(1, …) keeps the
    // division defined.
    const double across = (point.x() - before.x()) / std::max(1, before.width());
    const double down = (point.y() - before.y()) / std::max(1, before.height());
    m_zoom = zoom;
    layOut();
    const QRect now = pageRect(page);
    // Puts the same fraction of the same page back under the anchor; setValue keeps it within the
    // ranges layOut just set.
    horizontalScrollBar()->setValue(int(std::lround(now.x() + across * now.width() - anchor.x())));
    verticalScrollBar()->setValue(int(std::lround(now.y() + down * now.height() - anchor.y())));
    viewport()->update();
    m_ask.start();
}

void PdfPagesView::layOut()
{
    const QList<QSizeF>& sizes = m_pageSizes;
    if (sizes.isEmpty())
        return;
    // Starting at 1 keeps the fit scale finite when every page has zero width.
    double widest = 1;
    for (const QSizeF& size : sizes)
        widest = std::max(widest, size.width());
    // At least 16, so a tiny viewport still gives a positive scale; e.g. 600 available and a
    // widest page of 612 give about 0.98, times m_zoom.
    const int available = std::max(16, viewport()->width() - 2 * margin);
    m_fitScale = available / widest;
    const double scale = m_fitScale * m_zoom;
    const size_t count = size_t(sizes.size());
    m_tops.resize(count);
    m_heights.resize(count);
    m_widths.resize(count);
    // qint64, since a long document at high zoom can pass int; pages stack with pageSpacing
    // between them and margin above the first and below the last.
    qint64 y = margin;
    for (size_t page = 0; page < count; ++page) {
        m_widths[page] = std::max(1, int(std::lround(sizes[qsizetype(page)].width() * scale)));
        m_heights[page] = std::max(1, int(std::lround(sizes[qsizetype(page)].height() * scale)));
        m_tops[page] = y;
        y += m_heights[page] + pageSpacing;
    }
    const qint64 contentHeight = y - pageSpacing + margin;
    // The content is as wide as the widest page; pageRect centres narrower pages within it.
    m_contentWidth = int(std::lround(widest * scale)) + 2 * margin;

    const qint64 intMax = std::numeric_limits<int>::max();
    QScrollBar* vertical = verticalScrollBar();
    vertical->setPageStep(viewport()->height());
    // QScrollBar takes int, so the range is clamped into it.
    vertical->setRange(0, int(std::clamp<qint64>(contentHeight - viewport()->height(), 0, intMax)));
    QScrollBar* horizontal = horizontalScrollBar();
    horizontal->setPageStep(viewport()->width());
    horizontal->setRange(0, std::max(0, m_contentWidth - viewport()->width()));
}

QRect PdfPagesView::pageRect(int page) const
{
    if (page < 0 || size_t(page) >= m_tops.size())
        return {};
    // Content narrower than the viewport is centred; wider content starts at the left and the
    // horizontal bar moves it.
    const int left = std::max(0, (viewport()->width() - m_contentWidth) / 2) + margin;
    const int inner = m_contentWidth - 2 * margin;
    const qint64 top = std::min<qint64>(m_tops[size_t(page)], std::numeric_limits<int>::max());
    return QRect(left + (inner - m_widths[size_t(page)]) / 2, int(top), m_widths[size_t(page)],
        m_heights[size_t(page)]);
}

int PdfPagesView::shownWidth(int page) const
{
    const auto found = m_shown.constFind(page);
    // A null picture counts as nothing shown.
    return found != m_shown.constEnd() && !found->image.isNull() ? found->width : 0;
}

int PdfPagesView::wantedWidth(int page) const
{
    if (page < 0 || size_t(page) >= m_widths.size())
        return 0;
    // In device pixels: a page 500 wide on a 2x screen is asked for at 1000, capped at
    // RenderProtocol::maxPageSide.
    return std::clamp(int(std::ceil(m_widths[size_t(page)] * devicePixelRatioF())), 1,
        RenderProtocol::maxPageSide);
}

std::pair<int, int> PdfPagesView::visiblePages() const
{
    // An empty range, so the callers' first..last loops run zero times.
    if (m_tops.empty())
        return { 0, -1 };
    const qint64 top = verticalScrollBar()->value();
    const qint64 bottom = top + viewport()->height();
    const auto pageAt = [this](qint64 y) {
        const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), y);
        return std::max(0, int(after - m_tops.begin()) - 1);
    };
    int first = pageAt(top);
    // In the spacing below a page: the view starts with the next one.
    if (m_tops[size_t(first)] + m_heights[size_t(first)] <= top)
        ++first;
    const int last = pageAt(bottom);
    // With only the bottom margin in view, first goes past the last page while last is clamped, so
    // first > last and nothing is painted or asked for.
    return { first, std::min(last, int(m_tops.size()) - 1) };
}

void PdfPagesView::askForVisiblePages()
{
    if (!m_client || !m_client->isOpen())
        return;
    const auto [first, last] = visiblePages();
    const int count = int(m_tops.size());
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        // Keeps kKeptAround pages on each side; with pages 10 to 12 in view, 7 to 15 stay.
        if (it.key() < first - kKeptAround || it.key() > last + kKeptAround)
            it = m_shown.erase(it);
        else
            ++it;
    }
    QList<PdfRenderClient::Wish> wishes;
    const auto wish = [&](int page) {
        if (page < 0 || page >= count)
            return;
        const int width = wantedWidth(page);
        const auto shown = m_shown.constFind(page);
        // A page is asked for when nothing is held for it or it is held at another width, as after
        // a zoom or on a screen with another pixel ratio.
        if (shown == m_shown.constEnd() || shown->width != width)
            wishes.append({ page, width });
    };
    for (int page = first; page <= last; ++page)
        wish(page);
    // The next page down, then the one above: where a scroll most likely goes.
    wish(last + 1);
    wish(first - 1);
    m_client->want(wishes);
}

void PdfPagesView::takePage(int page, int width, const QImage& image)
{
    const auto [first, last] = visiblePages();
    // A page the view has moved far from while it rendered is dropped, the same window
    // askForVisiblePages keeps.
    if (page < first - kKeptAround || page > last + kKeptAround)
        return;
    const auto shown = m_shown.constFind(page);
    // A late picture at an old zoom does not replace one at the current zoom.
    if (shown != m_shown.constEnd() && shown->width == wantedWidth(page)
        && width != wantedWidth(page))
        return;
    // Stored even when null: paint then fills it white, and since its width matches,
    // askForVisiblePages does not ask for it again.
    m_shown.insert(page, { image, width });
    // Only this page's rectangle, moved into viewport coordinates, is repainted.
    viewport()->update(
        pageRect(page).translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value()));
    if (!image.isNull())
        Q_EMIT pageShown(page);
}

void PdfPagesView::paintEvent(QPaintEvent* event)
{
    const auto [first, last] = visiblePages();
    if (first > last)
        return;
    QPainter painter(viewport());
    const QPoint scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const QRect dirty = event->rect();
    for (int page = first; page <= last; ++page) {
        const QRect rect = pageRect(page).translated(-scrolled);
        // Pages outside the dirty rectangle are skipped, so one page's arrival redraws only that
        // page.
        if (!rect.intersects(dirty))
            continue;
        const auto shown = m_shown.constFind(page);
        if (shown == m_shown.constEnd() || shown->image.isNull())
            painter.fillRect(rect, Qt::white);
        else
            painter.drawImage(QRectF(rect), shown->image, QRectF(shown->image.rect()));
    }
}

void PdfPagesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // In the view's margin, clear of the frame's rounded corners.
    constexpr int cornerClearance = 8;
    m_indicator->setGeometry(width() - ClipListScrollBar::barWidth, cornerClearance,
        ClipListScrollBar::barWidth, std::max(0, height() - 2 * cornerClearance));
    m_indicator->raise();
    // A new width changes the fit scale, so the layout is redone keeping the top; the timer then
    // asks for pages at their new widths.
    layOutKeepingTop();
    if (!m_ask.isActive())
        m_ask.start();
}

void PdfPagesView::layOutKeepingTop()
{
    if (m_tops.empty()) {
        layOut();
        return;
    }
    // The same part of the document stays at the top.
    const int top = verticalScrollBar()->value();
    const auto after = std::upper_bound(m_tops.begin(), m_tops.end(), qint64(top));
    const int page = std::max(0, int(after - m_tops.begin()) - 1);
    // The fraction of the top page above the view's top, e.g. top 1500 in a page at 1000 of height
    // 968 gives about 0.52, put back at the new scale.
    const double down = double(top - m_tops[size_t(page)]) / std::max(1, m_heights[size_t(page)]);
    layOut();
    verticalScrollBar()->setValue(
        int(std::lround(m_tops[size_t(page)] + down * m_heights[size_t(page)])));
    viewport()->update();
}

void PdfPagesView::scrollContentsBy(int, int)
{
    // Every page moved, so the whole viewport is repainted; dx and dy go unused because paintEvent
    // places everything from the scroll values.
    viewport()->update();
    if (!m_ask.isActive())
        m_ask.start();
}

void PdfPagesView::wheelEvent(QWheelEvent* event)
{
    if (!m_interactive) {
        // Ignored, so Qt passes the wheel on to the parent widget.
        event->ignore();
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch is 120, and touchpads may give fractions: one notch up multiplies the zoom by
        // zoomStep, two by its square, and one down divides by it.
        const double steps = event->angleDelta().y() / 120.0;
        if (steps != 0)
            zoomAround(m_zoom * std::pow(zoomStep, steps), event->position());
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
