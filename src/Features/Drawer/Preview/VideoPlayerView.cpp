#include "Features/Drawer/Preview/VideoPlayerView.h"

#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QStyleFactory>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

namespace {

// A decoded frame as a picture, converted here rather than by the toolkit's frame converter
// (whose software path corrupted memory with this backend): the RGB formats as they are,
// planar and semi-planar 4:2:0 YUV (what the decoders give) by the BT.601 formulas. Other
// formats give a null image, and the picture keeps what it showed.
QImage imageOf(QVideoFrame frame)
{
    if (!frame.isValid() || !frame.map(QVideoFrame::ReadOnly))
        return {};
    const int width = frame.width();
    const int height = frame.height();
    const QVideoFrameFormat::PixelFormat format = frame.pixelFormat();
    QImage image;
    const QImage::Format direct = QVideoFrameFormat::imageFormatFromPixelFormat(format);
    if (direct != QImage::Format_Invalid) {
        image = QImage(frame.bits(0), width, height, frame.bytesPerLine(0), direct)
                    .convertToFormat(QImage::Format_RGB32);
    } else if (format == QVideoFrameFormat::Format_YUV420P
        || format == QVideoFrameFormat::Format_YV12 || format == QVideoFrameFormat::Format_NV12
        || format == QVideoFrameFormat::Format_NV21) {
        image = QImage(width, height, QImage::Format_RGB32);
        const bool semiPlanar
            = format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
        const bool swapped
            = format == QVideoFrameFormat::Format_YV12 || format == QVideoFrameFormat::Format_NV21;
        const uchar* luma = frame.bits(0);
        const int lumaStride = frame.bytesPerLine(0);
        const uchar* first = frame.bits(1);
        const uchar* second = semiPlanar ? frame.bits(1) + 1 : frame.bits(2);
        const int chromaStride = frame.bytesPerLine(1);
        const int step = semiPlanar ? 2 : 1;
        if (swapped)
            std::swap(first, second);
        for (int y = 0; y < height; ++y) {
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            const uchar* row = luma + y * lumaStride;
            const uchar* us = first + (y / 2) * chromaStride;
            const uchar* vs = second + (y / 2) * chromaStride;
            for (int x = 0; x < width; ++x) {
                const int yy = 298 * (row[x] - 16);
                const int u = us[(x / 2) * step] - 128;
                const int v = vs[(x / 2) * step] - 128;
                out[x] = qRgb(std::clamp((yy + 409 * v + 128) >> 8, 0, 255),
                    std::clamp((yy - 100 * u - 208 * v + 128) >> 8, 0, 255),
                    std::clamp((yy + 516 * u + 128) >> 8, 0, 255));
            }
        }
    }
    frame.unmap();
    return image;
}

// The newest frame the sink received, painted fitted with its aspect ratio kept; the poster
// until there is one. Frames are converted in the thread that delivers them (the media
// framework's), so the GUI thread only draws.
class FrameCanvas : public QWidget
{
public:
    FrameCanvas(QImage poster, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(poster))
        , m_sink(new QVideoSink(this))
    {
        setObjectName(QStringLiteral("VideoPicture"));
        connect(
            m_sink, &QVideoSink::videoFrameChanged, this,
            [this](const QVideoFrame& frame) {
                QImage image = imageOf(frame);
                if (image.isNull())
                    return;
                QMetaObject::invokeMethod(
                    this,
                    [this, image = std::move(image)] {
                        m_image = image;
                        update();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
    }

    QVideoSink* sink() const { return m_sink; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSize shown = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        painter.drawImage(
            QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown),
            m_image);
    }

private:
    QImage m_image;
    QVideoSink* m_sink;
};

// A click on the seek bar puts the handle where the pointer is, as players do, instead of the
// toolkit's page step (10 ms of a range in milliseconds): after the end, a step back left a few
// milliseconds to play, and the next Play ended at once.
class SeekBarStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
        QStyleHintReturn* returnData) const override
    {
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QSet<VideoPlayerView*>& livePlayers()
{
    static QSet<VideoPlayerView*> players;
    return players;
}

} // namespace

VideoPlayerView::VideoPlayerView(const QString& path, const QImage& poster, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoPlayerView"));
    livePlayers().insert(this);

    auto* canvas = new FrameCanvas(poster, this);
    m_picture = canvas;

    m_audio = new QAudioOutput(this);
    m_audio->setMuted(true);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoSink(canvas->sink());

    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("VideoPlayButton"));
    TechSecondaryButtonStyle::apply(m_play);
    m_sound = new QPushButton(this);
    m_sound->setObjectName(QStringLiteral("VideoSoundButton"));
    TechSecondaryButtonStyle::apply(m_sound);
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("VideoSeekBar"));
    m_seek->setRange(0, 0);
    auto* seekStyle = new SeekBarStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    seekStyle->setParent(m_seek);
    m_seek->setStyle(seekStyle);
    m_time = new QLabel(this);
    m_time->setObjectName(QStringLiteral("VideoTime"));
    m_time->setFont(TechTheme::monoFont());

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(10, 8, 10, 10);
    controls->setSpacing(10);
    controls->addWidget(m_play);
    controls->addWidget(m_seek, 1);
    controls->addWidget(m_time);
    controls->addWidget(m_sound);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_picture, 1);
    layout->addLayout(controls);

    connect(m_play, &QPushButton::clicked, this, &VideoPlayerView::togglePlay);
    connect(m_sound, &QPushButton::clicked, this, &VideoPlayerView::toggleSound);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &VideoPlayerView::updateLabels);
    connect(m_audio, &QAudioOutput::mutedChanged, this, &VideoPlayerView::updateLabels);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_seek->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        updateTime();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_seeking)
            m_seek->setValue(int(std::min<qint64>(position, std::numeric_limits<int>::max())));
        updateTime();
    });
    connect(m_seek, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        m_player->setPosition(m_seek->value());
    });
    // Clicks and keys on the bar move it without a drag.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int) {
        if (!m_seeking)
            m_player->setPosition(m_seek->sliderPosition());
    });

    m_player->setSource(QUrl::fromLocalFile(path));
    // Paused at the start shows the first frame.
    m_player->pause();
    updateLabels();
    updateTime();
}

VideoPlayerView::~VideoPlayerView()
{
    livePlayers().remove(this);
    // The player goes before the picture: once it is gone no frame can arrive in another
    // thread for a canvas being taken down.
    m_player->stop();
    delete m_player;
}

QVideoSink* VideoPlayerView::videoSink() const
{
    return static_cast<FrameCanvas*>(m_picture)->sink();
}

QString VideoPlayerView::timeText(qint64 positionMs, qint64 durationMs)
{
    const bool hours = durationMs >= 3600 * 1000;
    const auto format = [hours](qint64 ms) {
        const qint64 seconds = std::max<qint64>(0, ms) / 1000;
        if (hours)
            return QStringLiteral("%1:%2:%3")
                .arg(seconds / 3600)
                .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    return format(positionMs) + QStringLiteral(" / ") + format(durationMs);
}

void VideoPlayerView::pauseAll()
{
    for (VideoPlayerView* view : livePlayers())
        view->m_player->pause();
}

void VideoPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_player->pause();
}

void VideoPlayerView::paintEvent(QPaintEvent*)
{
    QPalette palette = m_time->palette();
    palette.setColor(QPalette::WindowText, TechTheme::activePalette().muted);
    m_time->setPalette(palette);
}

void VideoPlayerView::togglePlay()
{
    if (m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
    else
        m_player->play();
}

void VideoPlayerView::toggleSound()
{
    m_audio->setMuted(!m_audio->isMuted());
}

void VideoPlayerView::updateTime()
{
    m_time->setText(timeText(m_player->position(), m_player->duration()));
}

void VideoPlayerView::updateLabels()
{
    m_play->setText(m_player->playbackState() == QMediaPlayer::PlayingState
            ? QStringLiteral("Pause")
            : QStringLiteral("Play"));
    m_sound->setText(m_audio->isMuted() ? QStringLiteral("Sound Off") : QStringLiteral("Sound On"));
}
