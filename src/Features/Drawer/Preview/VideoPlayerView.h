#pragma once

#include <QImage>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoSink;

// The document window's player for a video file: the picture, and under it play/pause, a seek
// bar, the time and a sound switch. It starts paused on the first frame with the sound off;
// sound plays only once the user turns it on. Playback pauses when the view is hidden (the
// window closed) and when the drawer's selection moves on (pauseAll). Decoding and the frames'
// conversion to pictures run on the media framework's own threads; the GUI thread only draws,
// with the toolkit's painter, so the player needs no OpenGL. Until the first frame arrives the
// poster (the first frame as the preview read it) stands in.
class VideoPlayerView : public QWidget
{
    Q_OBJECT

public:
    VideoPlayerView(const QString& path, const QImage& poster, QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    QMediaPlayer* player() const { return m_player; }
    // Where the decoded frames arrive.
    QVideoSink* videoSink() const;
    // The picture area, where frames are drawn.
    QWidget* picture() const { return m_picture; }
    QAudioOutput* audio() const { return m_audio; }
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

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QWidget* m_picture = nullptr;
    QPushButton* m_play = nullptr;
    QPushButton* m_sound = nullptr;
    QSlider* m_seek = nullptr;
    QLabel* m_time = nullptr;
    bool m_seeking = false;
};
