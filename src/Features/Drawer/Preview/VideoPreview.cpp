/*
 * Reads a video's first frame on the preview pool, then places one widget in a stacked layout.
 * That widget is the file card with a failure line when no image came back, otherwise the player
 * in interactive mode or a fitted still. The completion is bound to this object through
 * PreviewWork::run. The destructor cancels a read still in progress.
 */
#include "Features/Drawer/Preview/VideoPreview.h"

#include "Features/Drawer/Preview/FittedImage.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/VideoPlayerView.h"
#include "Render/VideoFrameClient.h"
#include "Render/VideoFrameRequest.h"

#include <QPainter>
#include <QStackedLayout>

namespace {

// The first frame fitted into the view, aspect ratio kept.
class FrameView : public QWidget
{
public:
    FrameView(QImage frame, QWidget* parent)
        : QWidget(parent)
        , m_frame(std::move(frame))
    {
        setObjectName(QStringLiteral("VideoFrame"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // A 12 px margin on each side; the pixmap is fitted and centred in what is left. For
        // example, a 400 by 300 view gives a 376 by 276 box.
        const QRect box = rect().adjusted(12, 12, -12, -12);
        const QPixmap& pixmap = m_frame.pixmapFor(box.size(), devicePixelRatioF());
        // The device-independent size divides out the pixel ratio, so the centring is done in
        // widget units on high-density screens.
        const QSizeF shown = pixmap.deviceIndependentSize();
        painter.drawPixmap(QPointF(box.x() + (box.width() - shown.width()) / 2,
                               box.y() + (box.height() - shown.height()) / 2),
            pixmap);
    }

private:
    FittedImage m_frame;
};

} // namespace

VideoPreview::VideoPreview(
    const QString& path, FileInfoCard::Facts facts, bool interactive, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_interactive(interactive)
{
    setObjectName(QStringLiteral("VideoPreview"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    PreviewWork::run(
        this,
        [path, cancel = m_cancel] {
            return VideoFrameClient::read(path, VideoFrameRequest::defaultLimit, cancel);
        },
        [this, facts = std::move(facts)](const VideoFrameClient::Frame& read) {
            // A null image is the failure case; the facts moved into this lambda are used only
            // here, to build the card.
            if (read.image.isNull()) {
                auto* card = new FileInfoCard(facts, this);
                card->setNote(failureLine(read.failure));
                showContent(State::card, card);
                return;
            }
            m_frame = read.image;
            if (m_interactive)
                showContent(State::player, new VideoPlayerView(m_path, m_frame, this));
            else
                showContent(State::frame, new FrameView(m_frame, this));
        });
}

VideoPreview::~VideoPreview()
{
    // The selection moved on: the renderer still decoding the video is killed.
    m_cancel.cancel();
    // A non-interactive preview going away pauses every open player in the program, those in the
    // document window included.
    if (!m_interactive)
        VideoPlayerView::pauseAll();
}

bool VideoPreview::handles(const QString& extension)
{
    static const QStringList kinds { QStringLiteral("mp4"), QStringLiteral("mov"),
        QStringLiteral("m4v"), QStringLiteral("webm"), QStringLiteral("avi"),
        QStringLiteral("mkv") };
    // The comparison ignores case, so "MP4" matches. The list holds no dots, so ".mp4" does not.
    return kinds.contains(extension.toLower());
}

QString VideoPreview::failureLine(const QString& reason)
{
    return QStringLiteral("This video cannot be shown: ") + reason;
}

void VideoPreview::showContent(State state, QWidget* content)
{
    m_state = state;
    m_content = content;
    // The completion runs once per preview, so the stack ends up holding a single page.
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    // settled fires only after the new widget is current, so a listener sees the final state and
    // content.
    Q_EMIT settled();
}
