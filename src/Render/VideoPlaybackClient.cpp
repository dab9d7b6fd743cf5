/*
 * Plays one video through a child renderer process, entirely on the event loop. startRenderer
 * opens the file, starts the confined process with the descriptor and a memory cap, and sends the
 * start request under a fresh session id. readAnswers feeds output bytes into the
 * RenderFrameReader, and takeAnswer dispatches each frame by tag, with takeMovie checking picture
 * frames. Any broken frame or end of the process goes through fail, which kills the renderer and
 * reports once. suspend drops the renderer but keeps the position in m_resumeAt, and the next
 * play() or seek() starts a new renderer there.
 */
#include "Render/VideoPlaybackClient.h"

#include "Platform/ConfinedProcess.h"
#include "Render/RenderProtocol.h"
#include "Render/RendererProgram.h"
#include "Render/VideoPlaybackProtocol.h"
#include "Render/VideoPlaybackSound.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace Protocol = RenderProtocol;
namespace Playback = VideoPlaybackProtocol;

namespace {

QString stoppedText()
{
    return QStringLiteral("the video needs more than a preview may use.");
}

// The largest body the reader accepts for each tag the renderer may send here; every other tag
// gets -1.
qint64 longestBody(Protocol::Tag tag)
{
    switch (tag) {
    case Protocol::Tag::movie:
        return Playback::maxMovieBody;
    case Protocol::Tag::sound:
        return Playback::maxSoundBytes;
    case Protocol::Tag::playing:
    case Protocol::Tag::ended:
    case Protocol::Tag::failure:
        // playing is 8 bytes and ended is empty, so this bound covers them as well as a failure's
        // reason.
        return 1 + Protocol::maxReasonBytes;
    default:
        return -1;
    }
}

} // namespace

VideoPlaybackClient::VideoPlaybackClient(const QString& path, QSize viewSize, QObject* parent)
    : QObject(parent)
    , m_sound(std::make_unique<VideoPlaybackSound>())
    , m_path(path)
    , m_viewSize(Playback::frameLimit(viewSize))
{
    m_openLimit.setSingleShot(true);
    // Fires only when no playing answer arrives within 15000 ms. takeAnswer, suspend and fail stop
    // it.
    connect(&m_openLimit, &QTimer::timeout, this,
        [this] { fail(QStringLiteral("opening the video took too long.")); });
    startRenderer();
}

void VideoPlaybackClient::startRenderer()
{
    // Resets the per-renderer state. A fresh reader keeps leftover bytes of an earlier renderer
    // out of the new stream, and the new session id makes any frame stamped with an older id a
    // failure in takeAnswer.
    m_suspended = false;
    m_unpainted = 0;
    m_state = State::opening;
    m_reader.emplace(longestBody);
    m_session = ++m_lastSession;
    m_renderer = new ConfinedProcess(this);
    connect(m_renderer, &ConfinedProcess::outputReady, this, &VideoPlaybackClient::readAnswers);
    connect(m_renderer, &ConfinedProcess::failedToStart, this, [this] {
        fail(QStringLiteral("the renderer (vellisent-render) is not installed beside the "
                            "program."));
    });
    // Any end of the renderer while it is still connected counts as a failure.
    connect(m_renderer, &ConfinedProcess::finished, this, [this] { fail(stoppedText()); });

    // Opened here, read there: the renderer never opens a file by its path.
    const int file = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
    // The process object exists but was never started; fail() still kills it and marks the client
    // failed.
    if (file < 0) {
        fail(QStringLiteral("the file could not be opened."));
        return;
    }
    ConfinedProcess::Limits limits;
    limits.parentDeathSignal = SIGTERM;
    limits.handedDescriptor = file;
    // The 1 GiB address-space cap is left off when RendererProgram::sanitizedBuild() is true.
    if (!RendererProgram::sanitizedBuild())
        limits.addressSpaceBytes = memoryLimitBytes;
    m_renderer->start(RendererProgram::path(), {}, limits);
    // The child has its copy.
    ::close(file);
    // A start that failed at once has already run fail() through failedToStart, so nothing is
    // sent.
    if (m_state == State::failed)
        return;
    // The start request goes out first, and the open timer runs from here until the first playing
    // answer.
    send(Playback::start(m_viewSize));
    m_openLimit.start(openLimitMs);
}

void VideoPlaybackClient::suspend()
{
    // pause() runs first, while the renderer still exists, so it is told to stop and queued sound
    // is dropped. An ended video resumes from 0.
    if (m_state == State::failed || m_suspended)
        return;
    pause();
    m_resumeAt = m_state == State::ended ? 0 : m_position;
    m_openLimit.stop();
    m_playWanted = false;
    // Its destructor kills the renderer's group; its end is no failure of the video.
    delete m_renderer;
    m_renderer = nullptr;
    m_suspended = true;
    setState(State::paused);
}

VideoPlaybackClient::~VideoPlaybackClient()
{
    // The ConfinedProcess child kills the renderer's group as it goes.
    m_openLimit.stop();
}

qint64 VideoPlaybackClient::rendererProcessId() const
{
    return m_renderer ? m_renderer->processId() : 0;
}

// After a suspend, startRenderer sets the state to opening, so the play wish is kept unless the
// start failed at once.
void VideoPlaybackClient::play()
{
    if (m_suspended) {
        startRenderer();
        m_playWanted = m_state == State::opening;
        return;
    }
    switch (m_state) {
    case State::opening:
        m_playWanted = true;
        return;
    case State::paused:
    // From ended, the position shown is reset to 0 before the renderer is told to play.
    case State::ended:
        // From the end, the renderer starts again at the beginning.
        if (m_state == State::ended)
            setPosition(0);
        send(Playback::control(Playback::Command::play));
        setState(State::playing);
        return;
    case State::playing:
    case State::failed:
        return;
    }
}

void VideoPlaybackClient::pause()
{
    m_playWanted = false;
    if (m_state != State::playing)
        return;
    send(Playback::control(Playback::Command::pause));
    m_sound->clear();
    setState(State::paused);
}

void VideoPlaybackClient::seek(qint64 positionMs)
{
    // While opening, the renderer cannot seek yet, so the call is ignored. A suspended client
    // accepts it and restarts the renderer.
    if ((m_state == State::opening && !m_suspended) || m_state == State::failed)
        return;
    // Clamped to 0..duration: with a duration of 60000, a seek to 90000 becomes 60000. While the
    // duration is unknown (0), every seek becomes 0.
    const qint64 target = std::clamp<qint64>(positionMs, 0, std::max<qint64>(m_duration, 0));
    if (m_suspended) {
        // Sent to the new renderer once its playing answer arrives.
        m_resumeAt = target;
        startRenderer();
        setPosition(target);
        return;
    }
    send(Playback::control(Playback::Command::seek, quint32(std::min<qint64>(target, 0xffffffff))));
    m_sound->clear();
    // Leaving ended for paused makes the next play() go on from the target instead of restarting
    // at 0.
    if (m_state == State::ended)
        setState(State::paused);
    setPosition(target);
}

void VideoPlaybackClient::setSoundOn(bool on)
{
    if (on == m_soundOn)
        return;
    m_soundOn = on;
    if (!on)
        m_sound->clear();
    // With no renderer (suspended), send() drops this. The playing handler sends soundOn again
    // once the file is open.
    if (m_state != State::failed)
        send(Playback::control(on ? Playback::Command::soundOn : Playback::Command::soundOff));
    Q_EMIT soundChanged(on);
}

void VideoPlaybackClient::setViewSize(QSize viewSize)
{
    const QSize limit = Playback::frameLimit(viewSize);
    if (limit == m_viewSize)
        return;
    m_viewSize = limit;
    if (m_state != State::failed)
        send(Playback::control(
            Playback::Command::viewSize, quint32(limit.width()), quint32(limit.height())));
}

// The renderer sends a movie frame only while fewer than framesInFlight are unpainted. Reporting
// the count and zeroing it lets the renderer go on.
void VideoPlaybackClient::framePainted()
{
    if (m_unpainted == 0 || m_state == State::failed)
        return;
    send(Playback::control(Playback::Command::painted, quint32(m_unpainted)));
    m_unpainted = 0;
}

// Stamps the current session id into the frame. It is dropped while no renderer exists.
void VideoPlaybackClient::send(QByteArray frame)
{
    Protocol::stampId(frame, m_session);
    if (m_renderer)
        m_renderer->write(frame);
}

// Reads until the process has nothing more. A read error, or bytes the reader refuses, fails the
// session. Each complete frame is then handled in order, and the loop stops as soon as one of them
// fails the session.
void VideoPlaybackClient::readAnswers()
{
    if (!m_renderer)
        return;
    while (m_state != State::failed) {
        const qint64 got = m_renderer->read(m_reader->room());
        if (got == 0)
            return;
        if (got < 0 || !m_reader->advance(got)) {
            fail(stoppedText());
            return;
        }
        while (std::optional<RenderFrameReader::Frame> frame = m_reader->take()) {
            if (!takeAnswer(std::move(*frame)))
                return;
        }
    }
}

// The 12-byte head holds the time, width and height. A 640 x 360 frame must therefore be exactly
// 12 + 921,600 bytes. A movie frame before the file is open also fails the session.
bool VideoPlaybackClient::takeMovie(QByteArray body)
{
    constexpr qsizetype kHead = Playback::movieHead - Protocol::headerSize;
    if (body.size() < kHead) {
        fail(stoppedText());
        return false;
    }
    const quint32 time = Protocol::numberAt(body, 0);
    const quint32 width = Protocol::numberAt(body, 4);
    const quint32 height = Protocol::numberAt(body, 8);
    if (m_state == State::opening || width == 0 || height == 0 || width > quint32(Playback::maxSide)
        || height > quint32(Playback::maxSide)
        || body.size() != kHead + qsizetype(width) * height * 4) {
        fail(stoppedText());
        return false;
    }
    const QImage image
        = RenderFrameReader::rgb32Image(std::move(body), kHead, int(width), int(height));
    if (image.isNull()) {
        fail(stoppedText());
        return false;
    }
    ++m_framesReceived;
    // Counted until framePainted() reports it.
    ++m_unpainted;
    // A time past the end (a damaged file, a renderer gone astray) shows as the end.
    setPosition(m_duration > 0 ? std::min<qint64>(time, m_duration) : qint64(time));
    Q_EMIT frameArrived(image);
    return true;
}

bool VideoPlaybackClient::takeAnswer(RenderFrameReader::Frame frame)
{
    // A frame of another session (or none) answers nothing this client asked.
    if (frame.id != m_session) {
        fail(stoppedText());
        return false;
    }
    if (frame.tag == Protocol::Tag::movie)
        return takeMovie(std::move(frame.body));
    const QByteArrayView body = frame.body;
    switch (frame.tag) {
    case Protocol::Tag::playing: {
        // Exactly 8 bytes: the duration, then a sound flag that must be 0 or 1. Anything else
        // falls to the generic failure below.
        if (body.size() != 8 || Protocol::numberAt(body, 4) > 1)
            break;
        m_hasSound = Protocol::numberAt(body, 4) == 1;
        const qint64 duration = Protocol::numberAt(body, 0);
        if (duration != m_duration) {
            m_duration = duration;
            Q_EMIT durationChanged(duration);
        }
        // Only the first playing answer ends opening. It then replays the wishes made meanwhile in
        // this order: sound, resume position, play. Later playing answers only update the
        // duration.
        if (m_state == State::opening) {
            m_openLimit.stop();
            setState(State::paused);
            if (m_soundOn)
                send(Playback::control(Playback::Command::soundOn));
            if (m_resumeAt > 0) {
                send(Playback::control(
                    Playback::Command::seek, quint32(std::min<qint64>(m_resumeAt, 0xffffffff))));
                m_resumeAt = 0;
            }
            if (m_playWanted) {
                m_playWanted = false;
                play();
            }
        }
        return true;
    }
    case Protocol::Tag::sound:
        // Samples must be whole stereo 16-bit pairs, so the length is a multiple of 4. Sound that
        // arrives while paused or with sound off is accepted and dropped.
        if (m_state == State::opening || body.size() % (2 * Playback::channels) != 0)
            break;
        if (m_soundOn && m_state == State::playing)
            m_sound->play(body.toByteArray());
        return true;
    case Protocol::Tag::ended:
        if (m_state == State::opening || !body.isEmpty())
            break;
        if (m_duration > 0)
            setPosition(m_duration);
        setState(State::ended);
        return true;
    case Protocol::Tag::failure:
        // The renderer's own reason, or the generic one when it is empty. An unparsable failure
        // body falls through to the generic failure.
        if (const std::optional<Protocol::Failure> failure = Protocol::parseFailure(body)) {
            fail(failure->reason.isEmpty() ? stoppedText() : failure->reason);
            return false;
        }
        break;
    default:
        break;
    }
    fail(stoppedText());
    return false;
}

void VideoPlaybackClient::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void VideoPlaybackClient::setPosition(qint64 positionMs)
{
    if (positionMs == m_position)
        return;
    m_position = positionMs;
    Q_EMIT positionChanged(positionMs);
}

void VideoPlaybackClient::fail(const QString& reason)
{
    // Only the first reason is kept and reported.
    if (m_state == State::failed)
        return;
    m_failure = reason;
    m_openLimit.stop();
    m_sound->clear();
    if (m_renderer)
        m_renderer->kill();
    setState(State::failed);
    // Queued: a renderer that cannot start fails inside the constructor, before anyone listens.
    QMetaObject::invokeMethod(
        this, [this, reason] { Q_EMIT failed(reason); }, Qt::QueuedConnection);
}
