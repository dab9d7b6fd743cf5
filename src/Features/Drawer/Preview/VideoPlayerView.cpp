#include "Features/Drawer/Preview/VideoPlayerView.h"

#include "Render/VideoPlaybackClient.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QStyleFactory>
#include <QVBoxLayout>

namespace {

// The newest frame the renderer sent, painted fitted with its aspect ratio kept; the poster
// until there is one. Each paint tells the session the frames so far are shown, which lets the
// renderer send the next ones; the renderer is told the area's size in pixels, the most a frame
// needs. A failed session's reason is painted over the last frame.
class FrameCanvas : public QWidget
{
public:
    FrameCanvas(QImage poster, VideoPlaybackClient* session, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(poster))
        , m_session(session)
    {
        setObjectName(QStringLiteral("VideoPicture"));
        connect(session, &VideoPlaybackClient::frameArrived, this, [this](const QImage& frame) {
            m_image = frame;
            update();
        });
        connect(session, &VideoPlaybackClient::failed, this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QSize shown = m_image.size().scaled(size(), Qt::KeepAspectRatio);
            painter.drawImage(
                QRect(
                    QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown),
                m_image);
        }
        if (!m_session->failure().isEmpty()) {
            const QRect box = rect().adjusted(12, 12, -12, -12);
            painter.fillRect(box, QColor(0, 0, 0, 170));
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter | Qt::TextWordWrap,
                QStringLiteral("This video cannot be played: ") + m_session->failure());
        }
        m_session->framePainted();
    }

    void resizeEvent(QResizeEvent*) override
    {
        m_session->setViewSize((QSizeF(size()) * devicePixelRatioF()).toSize());
    }

private:
    QImage m_image;
    VideoPlaybackClient* m_session;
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

    // Until the first resize says otherwise, frames as large as the poster's limit.
    m_session = new VideoPlaybackClient(path, QSize(1920, 1920), this);
    m_picture = new FrameCanvas(poster, m_session, this);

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
    connect(m_session, &VideoPlaybackClient::stateChanged, this, &VideoPlayerView::updateLabels);
    connect(m_session, &VideoPlaybackClient::soundChanged, this, &VideoPlayerView::updateLabels);
    connect(m_session, &VideoPlaybackClient::durationChanged, this, [this](qint64 duration) {
        m_seek->setRange(0, int(std::min<qint64>(duration, std::numeric_limits<int>::max())));
        updateTime();
    });
    connect(m_session, &VideoPlaybackClient::positionChanged, this, [this](qint64 position) {
        if (!m_seeking)
            m_seek->setValue(int(std::min<qint64>(position, std::numeric_limits<int>::max())));
        updateTime();
    });
    connect(m_seek, &QSlider::sliderPressed, this, [this] { m_seeking = true; });
    connect(m_seek, &QSlider::sliderReleased, this, [this] {
        m_seeking = false;
        m_session->seek(m_seek->value());
    });
    // Clicks and keys on the bar move it without a drag.
    connect(m_seek, &QSlider::actionTriggered, this, [this](int) {
        if (!m_seeking)
            m_session->seek(m_seek->sliderPosition());
    });

    updateLabels();
    updateTime();
}

VideoPlayerView::~VideoPlayerView()
{
    livePlayers().remove(this);
    // The picture goes before the session it reads from; the session kills its renderer.
    delete m_picture;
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
        view->m_session->pause();
}

void VideoPlayerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A closed window keeps no renderer: Play or a seek starts one again where it stopped.
    m_session->suspend();
}

void VideoPlayerView::paintEvent(QPaintEvent*)
{
    QPalette palette = m_time->palette();
    palette.setColor(QPalette::WindowText, TechTheme::activePalette().muted);
    m_time->setPalette(palette);
}

void VideoPlayerView::togglePlay()
{
    if (m_session->state() == VideoPlaybackClient::State::playing || m_session->isPlayWanted())
        m_session->pause();
    else
        m_session->play();
    updateLabels();
}

void VideoPlayerView::toggleSound()
{
    m_session->setSoundOn(!m_session->isSoundOn());
}

void VideoPlayerView::updateTime()
{
    m_time->setText(timeText(m_session->position(), m_session->duration()));
}

void VideoPlayerView::updateLabels()
{
    const VideoPlaybackClient::State state = m_session->state();
    m_play->setText(state == VideoPlaybackClient::State::playing || m_session->isPlayWanted()
            ? QStringLiteral("Pause")
            : QStringLiteral("Play"));
    m_play->setEnabled(state != VideoPlaybackClient::State::failed);
    m_seek->setEnabled(state != VideoPlaybackClient::State::failed);
    m_sound->setText(
        m_session->isSoundOn() ? QStringLiteral("Sound On") : QStringLiteral("Sound Off"));
}
