#include "Features/Drawer/Preview/VideoPlayerView.h"

#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"

#include <QAudioOutput>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace {

QSet<VideoPlayerView*>& livePlayers()
{
    static QSet<VideoPlayerView*> players;
    return players;
}

} // namespace

VideoPlayerView::VideoPlayerView(const QString& path, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VideoPlayerView"));
    livePlayers().insert(this);

    m_video = new QVideoWidget(this);
    m_video->setObjectName(QStringLiteral("VideoPicture"));
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);

    m_audio = new QAudioOutput(this);
    m_audio->setMuted(true);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);

    m_play = new QPushButton(this);
    m_play->setObjectName(QStringLiteral("VideoPlayButton"));
    TechSecondaryButtonStyle::apply(m_play);
    m_sound = new QPushButton(this);
    m_sound->setObjectName(QStringLiteral("VideoSoundButton"));
    TechSecondaryButtonStyle::apply(m_sound);
    m_seek = new QSlider(Qt::Horizontal, this);
    m_seek->setObjectName(QStringLiteral("VideoSeekBar"));
    m_seek->setRange(0, 0);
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
    layout->addWidget(m_video, 1);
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
    m_player->stop();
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
