#pragma once

#include "Render/PdfRenderClient.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QImage>
#include <QTimer>

#include <vector>

class ClipListScrollBar;

// Shows the PDF at a path: its pages one under the other, scaled together so the widest fits the
// view's width (times the zoom). The file is opened and its pages rendered by the renderer child
// process (PdfRenderClient): a page is asked for as it scrolls into view, at the width it is
// shown at, and kept only while it is near the view. Until its picture arrives a page is a blank
// sheet; a page shown at another width than it was rendered at is scaled until the new one comes.
//
// The renderer runs only while the view is shown: hidden (its window closed, the drawer shut,
// another view in its place) the view lets it go and keeps the pages it shows; shown again, a new
// renderer opens the file and renders what the view needs.
//
// interactive (the document window): the view takes focus and the mouse, and zooms with
// Ctrl+wheel, Ctrl++ and Ctrl+- (around the pointer or the middle of the view) and back to the
// fitted width with Ctrl+0. Otherwise (the pane) it only shows the top of the document.
class PdfPagesView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    static constexpr int margin = 8;
    static constexpr int pageSpacing = 8;
    static constexpr double zoomStep = 1.25;
    static constexpr double minimumZoom = 0.25;
    static constexpr double maximumZoom = 4.0;

    PdfPagesView(const QString& pdfPath, bool interactive, QWidget* parent = nullptr);

    // The renderer while one runs for the view; none while the view is hidden.
    const PdfRenderClient* client() const { return m_client; }
    int pageCount() const { return int(m_pageSizes.size()); }

    // 1 is the fitted width.
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    void zoomIn() { setZoom(m_zoom * zoomStep); }
    void zoomOut() { setZoom(m_zoom / zoomStep); }
    void fitWidth() { setZoom(1); }

    // Where a page lies in the scrolled content, in logical pixels.
    QRect pageRect(int page) const;
    // The width in device pixels of the picture a page shows, 0 while it shows none.
    int shownWidth(int page) const;
    // The width in device pixels a page is asked for at the current layout.
    int wantedWidth(int page) const;

Q_SIGNALS:
    // The document is open: its pages are laid out (blank until rendered).
    void opened();
    void failed(PdfRenderClient::Failure failure);
    void pageShown(int page);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Shown
    {
        QImage image;
        int width = 0;
    };

    void layOut();
    void layOutKeepingTop();
    void zoomAround(double zoom, QPointF anchor);
    // The pages that meet the view: first and last index, or an empty range.
    std::pair<int, int> visiblePages() const;
    void askForVisiblePages();
    void takePage(int page, int width, const QImage& image);
    void startRenderer();
    void stopRenderer();

    QString m_pdfPath;
    PdfRenderClient* m_client = nullptr;
    // The pages' sizes as the renderer told them; kept while no renderer runs.
    QList<QSizeF> m_pageSizes;
    bool m_opened = false;
    ClipListScrollBar* m_indicator = nullptr;
    bool m_interactive = false;
    double m_zoom = 1;
    // Points to pixels at zoom 1: the widest page fills the view.
    double m_fitScale = 1;
    int m_contentWidth = 0;
    std::vector<qint64> m_tops;
    std::vector<int> m_heights;
    std::vector<int> m_widths;
    QHash<int, Shown> m_shown;
    QTimer m_ask;
};
