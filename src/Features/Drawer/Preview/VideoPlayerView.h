#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;
class VideoPlaybackClient;

// The document window's player for a video file: the picture, and under it play/pause, a seek
// bar, the time and a sound switch. It starts paused on the first frame with the sound off;
// sound plays only once the user turns it on. Playback stops when the view is hidden (the
// window closed: its renderer ends, and Play starts one again where it stopped) and pauses when the
// drawer's selection moves on (pauseAll). The video is decoded by a renderer of its own
// (VideoPlaybackClient), which sends frames scaled to the picture area; the GUI thread only draws
// them, with the toolkit's painter, so the player needs no OpenGL and the program holds no decoder.
// Until the first frame arrives the poster (the first frame as the preview read it) stands in; a
// video that fails while playing says why in the picture.
class VideoPlayerView : public QWidget
{
    Q_OBJECT

public:
    VideoPlayerView(const QString& path, const QImage& poster, QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    VideoPlaybackClient* session() const { return m_session; }
    // The picture area, where frames are drawn.
    QWidget* picture() const { return m_picture; }
    QPushButton* playButton() const { return m_play; }
    QPushButton* soundButton() const { return m_sound; }
    QSlider* seekBar() const { return m_seek; }
    QLabel* timeLabel() const { return m_time; }

    // "0:07 / 1:02:03": position and duration, hours only when the duration has any.
    static QString timeText(qint64 positionMs, qint64 durationMs);

    // Pauses every player of the program.
    static void pauseAll();

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void togglePlay();
    void toggleSound();
    void updateTime();
    void updateLabels();

    VideoPlaybackClient* m_session = nullptr;
    QWidget* m_picture = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_sound = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_time = nullptr;
    bool m_seeking = false;
};
