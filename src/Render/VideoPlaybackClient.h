#pragma once

#include "Render/RenderFrameReader.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class ConfinedProcess;
class VideoPlaybackSound;

// One video played by a renderer of its own (vellisent-render, VideoPlaybackProtocol.h): the
// program opens the file and hands it over as a descriptor, the renderer decodes it and sends
// frames scaled to the view and the sound, and this side only checks them, passes the frames on
// and plays the sound. The renderer runs under a memory limit and never gets more than a couple
// of frames ahead of what the view has painted (framePainted()). It is killed with its whole
// process group when it breaks the exchange, takes too long to open the file, or when this
// object goes, or when the player is suspended. Every exchange runs on the event loop; nothing here
// waits for the renderer.
class VideoPlaybackClient : public QObject
{
    Q_OBJECT

public:
    enum class State { opening, paused, playing, ended, failed };

    static constexpr int openLimitMs = 15000;
    static constexpr qint64 memoryLimitBytes = 1024LL * 1024 * 1024;

    // Starts the renderer at once; frames come at most viewSize (and never above
    // VideoPlaybackProtocol::maxSide on a side). Paused, the sound off.
    VideoPlaybackClient(const QString& path, QSize viewSize, QObject* parent = nullptr);
    ~VideoPlaybackClient() override;

    State state() const { return m_state; }
    qint64 position() const { return m_position; }
    // 0 until known.
    qint64 duration() const { return m_duration; }
    bool isSoundOn() const { return m_soundOn; }
    // Play was pressed while the file was still opening: it plays once open.
    bool isPlayWanted() const { return m_playWanted; }
    bool hasSound() const { return m_hasSound; }
    // Frames received since the start.
    int framesReceived() const { return m_framesReceived; }
    // Why playback failed; empty unless it did.
    const QString& failure() const { return m_failure; }
    // The renderer's process id while it runs, else 0.
    qint64 rendererProcessId() const;

    void play();
    void pause();
    // After the end too: the frame there is shown, and Play goes on from it.
    void seek(qint64 positionMs);
    void setSoundOn(bool on);
    void setViewSize(QSize viewSize);
    // Pauses and ends the renderer (the window was closed): the next play() or seek() starts a
    // new one where this one stopped.
    void suspend();
    bool isSuspended() const { return m_suspended; }
    // The view has shown the frames received so far: the renderer may send more.
    void framePainted();

Q_SIGNALS:
    void frameArrived(const QImage& frame);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void stateChanged(VideoPlaybackClient::State state);
    void soundChanged(bool on);
    void failed(const QString& reason);

private:
    void startRenderer();
    void readAnswers();
    bool takeMovie(QByteArray body);
    bool takeAnswer(RenderFrameReader::Frame frame);
    // Sends a frame of the session, under its id.
    void send(QByteArray frame);
    void setState(State state);
    void setPosition(qint64 positionMs);
    void fail(const QString& reason);

    ConfinedProcess* m_renderer = nullptr;
    // What the current renderer wrote so far; a fresh renderer starts a fresh stream.
    std::optional<RenderFrameReader> m_reader;
    quint32 m_lastSession = 0;
    // The id every frame of the current session carries, the playback request's.
    quint32 m_session = 0;
    std::unique_ptr<VideoPlaybackSound> m_sound;
    QTimer m_openLimit;
    State m_state = State::opening;
    // What the user asked for while the file was still opening.
    bool m_playWanted = false;
    bool m_soundOn = false;
    bool m_hasSound = false;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    int m_framesReceived = 0;
    int m_unpainted = 0;
    bool m_suspended = false;
    // Where a restarted renderer seeks to once open.
    qint64 m_resumeAt = 0;
    QString m_path;
    QSize m_viewSize;
    QString m_failure;
};
