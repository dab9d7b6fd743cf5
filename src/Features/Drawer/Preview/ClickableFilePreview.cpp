/*
 * Wraps a file preview in a button so that the whole area takes clicks. The inner preview ignores
 * the mouse, and the badge is raised above it once it has loaded. A click opens the shared
 * document window with the preview's facts.
 */
#include "Features/Drawer/Preview/ClickableFilePreview.h"

#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/PreviewBadge.h"

#include <QVBoxLayout>

ClickableFilePreview::ClickableFilePreview(const QUrl& url, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , m_url(url)
    , m_title(title)
{
    setObjectName(QStringLiteral("ClickableFilePreview"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_preview = new FilePreview(url.toLocalFile(), false, this);
    // Presses fall through to the button beneath, so a click anywhere on the preview reaches
    // clicked().
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(m_preview);
    m_badge = new PreviewBadge(this);
    connect(m_preview, &FilePreview::loaded, m_badge, &QWidget::raise);
    connect(this, &QAbstractButton::clicked, this, [this] {
        DocumentPreviewWindowController::shared().show(m_url, m_title, m_preview->facts());
    });
}

// Draws nothing itself; the child preview and badge paint the area.
void ClickableFilePreview::paintEvent(QPaintEvent*)
{ }

void ClickableFilePreview::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_badge->placeInCorner(badgeMargin);
}
