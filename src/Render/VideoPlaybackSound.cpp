/*
 * Plays the renderer's sound through PulseAudio's simple API on a detached thread that the first
 * play() starts. play() queues sample blocks in Shared under its mutex and drops the oldest blocks
 * beyond about one second. The thread takes one block at a time and writes it. Both sides hold
 * Shared through shared_ptr, so the thread can outlive this object. The destructor only sets
 * stopping and wakes the thread. When no stream can be opened, the thread marks Shared unavailable
 * and later play() calls return at once.
 */
#include "Render/VideoPlaybackSound.h"

#include "Render/VideoPlaybackProtocol.h"

#include <QLibrary>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <pulse/simple.h>
#include <thread>

namespace {

// 48000 samples x 2 channels x 2 bytes = 192000 bytes a second.
constexpr qsizetype kBytesASecond
    = qsizetype(VideoPlaybackProtocol::sampleRate) * VideoPlaybackProtocol::channels * 2;

// PulseAudio's simple API, loaded when first needed: linked, it would map its sound-file
// library (and that library's codecs) into every run of the program.
struct PulseSimple
{
    decltype(&pa_simple_new) open = nullptr;
    decltype(&pa_simple_write) write = nullptr;
    decltype(&pa_simple_free) close = nullptr;

    // Resolved once, by static initialisation. The result is null when the library or any of the
    // three symbols is missing, and every later call returns the same result.
    static const PulseSimple* load()
    {
        static const PulseSimple* loaded = []() -> const PulseSimple* {
            static QLibrary library(QStringLiteral("pulse-simple"), 0);
            if (!library.load())
                return nullptr;
            static PulseSimple api;
            api.open = reinterpret_cast<decltype(&pa_simple_new)>(library.resolve("pa_simple_new"));
            api.write
                = reinterpret_cast<decltype(&pa_simple_write)>(library.resolve("pa_simple_write"));
            api.close
                = reinterpret_cast<decltype(&pa_simple_free)>(library.resolve("pa_simple_free"));
            return api.open && api.write && api.close ? &api : nullptr;
        }();
        return loaded;
    }
};

void sayOnce()
{
    // Shared by every instance and thread, so the message is logged at most once per run.
    static std::atomic_bool said { false };
    if (!said.exchange(true))
        qInfo("Video sound is not played: no sound server could be reached.");
}

} // namespace

// waitingBytes is the sum of the block sizes in waiting. started guards the single thread start,
// and unavailable is set by the thread when no stream opened.
struct VideoPlaybackSound::Shared
{
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> waiting;
    qsizetype waitingBytes = 0;
    bool stopping = false;
    bool started = false;
    bool unavailable = false;
};

namespace {

void playOn(std::shared_ptr<VideoPlaybackSound::Shared> shared)
{
    const PulseSimple* pulse = PulseSimple::load();
    pa_simple* stream = nullptr;
    if (pulse) {
        const pa_sample_spec spec { PA_SAMPLE_S16LE, uint32_t(VideoPlaybackProtocol::sampleRate),
            uint8_t(VideoPlaybackProtocol::channels) };
        // A tenth of a second in the server's buffer: a pause stops the sound about that soon.
        pa_buffer_attr buffer;
        buffer.maxlength = uint32_t(-1);
        // 19200 bytes is a tenth of a second. The fields set to -1 leave the server's defaults.
        buffer.tlength = uint32_t(kBytesASecond / 10);
        buffer.prebuf = uint32_t(-1);
        buffer.minreq = uint32_t(-1);
        buffer.fragsize = uint32_t(-1);
        stream = pulse->open(nullptr, "Vellisent", PA_STREAM_PLAYBACK, nullptr, "Video preview",
            &spec, nullptr, &buffer, nullptr);
    }
    // With no stream, blocks already queued are dropped, and unavailable makes play() discard
    // everything after.
    if (!stream) {
        sayOnce();
        const std::lock_guard lock(shared->mutex);
        shared->unavailable = true;
        shared->waiting.clear();
        shared->waitingBytes = 0;
        return;
    }
    for (;;) {
        QByteArray samples;
        {
            std::unique_lock lock(shared->mutex);
            // stopping is checked before the queue, so blocks still waiting are abandoned once the
            // owner is gone.
            shared->changed.wait(
                lock, [&] { return shared->stopping || !shared->waiting.empty(); });
            if (shared->stopping)
                break;
            samples = std::move(shared->waiting.front());
            shared->waiting.pop_front();
            shared->waitingBytes -= samples.size();
        }
        // The blocking write runs outside the lock, so play() and clear() are not held up by it.
        if (pulse->write(stream, samples.constData(), size_t(samples.size()), nullptr) < 0)
            break;
    }
    pulse->close(stream);
}

} // namespace

VideoPlaybackSound::VideoPlaybackSound()
    : m_shared(std::make_shared<Shared>())
{ }

VideoPlaybackSound::~VideoPlaybackSound()
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->changed.notify_one();
}

void VideoPlaybackSound::play(const QByteArray& samples)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->unavailable)
            return;
        if (!m_shared->started) {
            m_shared->started = true;
            std::thread(playOn, m_shared).detach();
        }
        m_shared->waiting.push_back(samples);
        m_shared->waitingBytes += samples.size();
        // Trims from the oldest block but always keeps the newest. With 150000 bytes queued,
        // pushing 60000 gives 210000, over 192000, so the 150000-byte block goes.
        while (m_shared->waitingBytes > kBytesASecond && m_shared->waiting.size() > 1) {
            m_shared->waitingBytes -= m_shared->waiting.front().size();
            m_shared->waiting.pop_front();
        }
    }
    m_shared->changed.notify_one();
}

// Only blocks not yet taken are dropped. The block being written and the server's tenth of a
// second still play.
void VideoPlaybackSound::clear()
{
    const std::lock_guard lock(m_shared->mutex);
    m_shared->waiting.clear();
    m_shared->waitingBytes = 0;
}
