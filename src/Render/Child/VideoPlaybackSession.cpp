/*
 * Plays one video in the renderer: a GStreamer pipeline reads the handed-over descriptor, and
 * decodebin feeds a scale→convert→capsfilter→appsink video branch and an
 * audioconvert→resample→appsink sound branch. A detached thread turns control frames from the
 * input pipe into Inbox commands, while the appsink and decodebin callbacks only wake the same
 * Inbox. Serve's single loop waits on it, applies the commands, pops bus messages and pulls
 * samples, which it writes to the output as id-stamped frames. Video frames are held back while
 * too many remain unacknowledged by painted commands. Run must build before serving, and it ends
 * the process with _exit.
 */
#include "Render/Child/VideoPlaybackSession.h"

#include "Render/Child/GstPipelineParts.h"
#include "Render/Child/RenderPipe.h"
#include "Render/VideoPlaybackProtocol.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using RenderPipe::readExactly;
using RenderPipe::writeAll;

namespace Protocol = RenderProtocol;
namespace Playback = VideoPlaybackProtocol;

// What the program's commands and the pipeline's callbacks hand the session's loop.
struct Inbox
{
    // Guards every field below; the command thread and GStreamer's streaming threads both lock it.
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Playback::Control> commands;
    // Set once, by readCommands, when the pipe ends or a frame cannot be read as a control; serve
    // then returns 0.
    bool closed = false;
    // Only a wake-up flag: serve clears it each pass and pulls from the sinks itself, so several
    // wakes before one pass collapse into one.
    bool samples = false;

    // The flag is set under the lock before notifying, so a wake that comes between serve's
    // emptiness check and its wait is still seen.
    void wake()
    {
        {
            const std::lock_guard lock(mutex);
            samples = true;
        }
        changed.notify_one();
    }
};

// Reads the program's control frames on a thread of its own, so that the loop can block on
// writing a frame while the program still gets its pause or seek through.
void readCommands(int input, Inbox* inbox)
{
    for (;;) {
        char header[Protocol::headerSize];
        std::optional<Playback::Control> control;
        if (readExactly(input, header, sizeof header)) {
            // The length counts everything after the length field, so the body is length minus
            // kHeadAfterLength bytes, and at most 16 are accepted.
            const quint32 length = Protocol::numberAt(QByteArrayView(header, sizeof header), 0);
            char body[16];
            constexpr quint32 kHeadAfterLength = Protocol::headerSize - Protocol::lengthSize;
            // A wrong tag, a length too short or too long, a short read or a parse failure all
            // leave control empty, which closes the inbox just as the end of the pipe does.
            if (Protocol::Tag(quint8(header[Protocol::lengthSize])) == Protocol::Tag::control
                && length >= kHeadAfterLength && length - kHeadAfterLength <= sizeof body
                && readExactly(input, body, qsizetype(length - kHeadAfterLength)))
                control = Playback::parseControl(
                    QByteArrayView(body, qsizetype(length - kHeadAfterLength)));
        }
        const std::lock_guard lock(inbox->mutex);
        if (!control) {
            inbox->closed = true;
            inbox->changed.notify_one();
            return;
        }
        inbox->commands.push_back(*control);
        inbox->changed.notify_one();
    }
}

// Serves new_sample and new_preroll on both sinks: it only wakes the loop, which pulls the sample
// on its own thread.
GstFlowReturn onNewSample(GstAppSink*, gpointer data)
{
    static_cast<Inbox*>(data)->wake();
    return GST_FLOW_OK;
}

// Frames of the whole video stay at or below the view: the scaler's output is bounded here, and
// it keeps the aspect ratio within those bounds.
GstCaps* videoCaps(QSize limit)
{
    // Width and height are ranges from 1 to the limit, so the scaler picks a size inside them.
    // BGRx is 4 bytes a pixel, which movieFrame's row size relies on.
    return gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "pixel-aspect-ratio",
        GST_TYPE_FRACTION, 1, 1, "width", GST_TYPE_INT_RANGE, 1, limit.width(), "height",
        GST_TYPE_INT_RANGE, 1, limit.height(), nullptr);
}

// Shared with decodebin's signal handlers through its address; the atomics are written on
// streaming threads and read in serve.
struct Pipeline
{
    GstElement* pipeline = nullptr;
    GstElement* videoInput = nullptr;
    GstElement* audioInput = nullptr;
    GstElement* videoFilter = nullptr;
    GstElement* videoSink = nullptr;
    GstElement* audioSink = nullptr;
    std::atomic_bool videoLinked { false };
    std::atomic_bool audioLinked { false };
    std::atomic_bool noMorePads { false };
    Inbox* inbox = nullptr;
};

void onNoMorePads(GstElement*, gpointer data)
{
    auto* pipeline = static_cast<Pipeline*>(data);
    pipeline->noMorePads = true;
    pipeline->inbox->wake();
}

// Runs on a streaming thread. The first raw video pad goes to the scaler and the first raw audio
// pad goes to audioconvert; any other pad, or one whose link failed, goes to
// GstPipelineParts::drain.
void onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* pipeline = static_cast<Pipeline*>(data);
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const char* name = structure ? gst_structure_get_name(structure) : "";
    const bool video = g_str_has_prefix(name, "video/x-raw");
    const bool audio = g_str_has_prefix(name, "audio/x-raw");
    if (caps)
        gst_caps_unref(caps);
    std::atomic_bool* linked = video ? &pipeline->videoLinked
        : audio                      ? &pipeline->audioLinked
                                     : nullptr;
    // Only used when linked is set, that is, for video or audio.
    GstElement* input = video ? pipeline->videoInput : pipeline->audioInput;
    if (linked && !*linked) {
        GstPad* sink = gst_element_get_static_pad(input, "sink");
        if (gst_pad_link(pad, sink) == GST_PAD_LINK_OK)
            *linked = true;
        gst_object_unref(sink);
        // A failed link falls through to drain the pad.
        if (*linked)
            return;
    }
    GstPipelineParts::drain(pipeline->pipeline, pad);
}

// Falls back to a fixed text when the error carries no message.
QByteArray errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    QString text = error && error->message ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return Protocol::failureFrame(Protocol::Refusal::unreadable,
        text.isEmpty() ? QStringLiteral("The video could not be decoded.") : text);
}

// Nanoseconds to whole milliseconds, saturating at 32 bits: 5,000,000,000 ns gives 5000; an
// invalid time gives 0; anything past about 49.7 days gives 0xffffffff.
quint32 millisecondsOf(GstClockTime time)
{
    if (!GST_CLOCK_TIME_IS_VALID(time))
        return 0;
    return quint32(std::min<GstClockTime>(time / GST_MSECOND, 0xffffffffU));
}

// A decoded frame as a movie frame, or nothing when the sample is not the BGRx the caps promise.
QByteArray movieFrame(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)
        || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx)
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    const int width = GST_VIDEO_FRAME_WIDTH(&frame);
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    QByteArray out;
    // A frame outside 1..maxSide on either side yields nothing, but it is still unmapped below.
    if (width >= 1 && height >= 1 && width <= Playback::maxSide && height <= Playback::maxSide) {
        // The buffer time is mapped through the segment to stream time, so after a seek the stamp
        // is still the position in the file.
        GstClockTime time = GST_BUFFER_PTS(buffer);
        if (const GstSegment* segment = gst_sample_get_segment(sample))
            time = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, time);
        // The plane's stride may exceed width×4, so rows are copied one by one and packed tightly.
        // For 640×360, a row is 2560 bytes, and the body is 12 + 921600 bytes after the three
        // numbers.
        const qsizetype row = qsizetype(width) * 4;
        QByteArray body;
        body.reserve(12 + row * height);
        Protocol::appendNumber(body, millisecondsOf(time));
        Protocol::appendNumber(body, quint32(width));
        Protocol::appendNumber(body, quint32(height));
        const auto* pixels = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        for (int y = 0; y < height; ++y)
            body.append(pixels + qsizetype(y) * stride, row);
        out = Protocol::frame(Protocol::Tag::movie, body);
    }
    gst_video_frame_unmap(&frame);
    return out;
}

// Sends the buffer as it stands, in the format fixed by the sound sink's caps; an empty buffer or
// one over maxSoundBytes gives an empty frame, which send skips.
QByteArray soundFrame(GstSample* sample)
{
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    if (!buffer || !gst_buffer_map(buffer, &map, GST_MAP_READ))
        return {};
    QByteArray out;
    if (map.size > 0 && qsizetype(map.size) <= Playback::maxSoundBytes)
        out = Protocol::frame(Protocol::Tag::sound,
            QByteArrayView(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
    gst_buffer_unmap(buffer, &map);
    return out;
}

// Deleters so that each pulled sample and popped message is unreferenced on every return path.
struct SampleUnref
{
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;

struct MessageUnref
{
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

class Session
{
public:
    Session(int output, quint32 id, QSize limit)
        : m_output(output)
        , m_id(id)
        , m_limit(limit)
    { }

    // Joins the pipeline's threads.
    void stop()
    {
        if (m_pipeline.pipeline)
            gst_element_set_state(m_pipeline.pipeline, GST_STATE_NULL);
    }

    Inbox& inbox() { return m_inbox; }

    // If any element could not be made, each one that was made is sunk and unreferenced, since
    // none is owned by a bin yet.
    bool build(int fileDescriptor)
    {
        m_pipeline.pipeline = gst_pipeline_new(nullptr);
        GstElement* source = gst_element_factory_make("fdsrc", nullptr);
        GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
        GstElement* scale = gst_element_factory_make("videoscale", nullptr);
        GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
        GstElement* filter = gst_element_factory_make("capsfilter", nullptr);
        GstElement* videoSink = gst_element_factory_make("appsink", nullptr);
        GstElement* audioConvert = gst_element_factory_make("audioconvert", nullptr);
        GstElement* resample = gst_element_factory_make("audioresample", nullptr);
        GstElement* audioSink = gst_element_factory_make("appsink", nullptr);
        GstElement* elements[] = { source, decoder, scale, convert, filter, videoSink, audioConvert,
            resample, audioSink };
        bool made = m_pipeline.pipeline;
        for (GstElement* element : elements)
            made = made && element;
        if (!made) {
            for (GstElement* element : elements)
                if (element)
                    gst_object_unref(gst_object_ref_sink(element));
            return false;
        }
        for (GstElement* element : elements)
            gst_bin_add(GST_BIN(m_pipeline.pipeline), element);
        // The file is read only through this descriptor.
        g_object_set(source, "fd", fileDescriptor, nullptr);

        GstCaps* caps = videoCaps(m_limit);
        g_object_set(filter, "caps", caps, nullptr);
        gst_caps_unref(caps);
        // One decoded frame waits in the sink at most: the decoder stops while the program is
        // behind.
        g_object_set(videoSink, "sync", TRUE, "max-buffers", 1, "drop", FALSE, "enable-last-sample",
            FALSE, nullptr);
        // The sound format is fixed here, and audioconvert and audioresample turn any stream into
        // it.
        GstCaps* sound = gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE",
            "layout", G_TYPE_STRING, "interleaved", "rate", G_TYPE_INT, Playback::sampleRate,
            "channels", G_TYPE_INT, Playback::channels, nullptr);
        // The sound takes no part in the preroll, so a file without any still opens.
        g_object_set(audioSink, "caps", sound, "sync", TRUE, "async", FALSE, "max-buffers", 8,
            "drop", FALSE, "enable-last-sample", FALSE, nullptr);
        gst_caps_unref(sound);
        // Scaled before it is converted: an enormous frame turned into BGRx first would be
        // hundreds of megabytes.
        if (!gst_element_link(source, decoder)
            || !gst_element_link_many(scale, convert, filter, videoSink, nullptr)
            || !gst_element_link_many(audioConvert, resample, audioSink, nullptr))
            return false;
        // Stored for the pad-added handler and for dropSilentBranch.
        m_pipeline.videoInput = scale;
        m_pipeline.audioInput = audioConvert;
        m_pipeline.videoFilter = filter;
        m_pipeline.videoSink = videoSink;
        m_pipeline.audioSink = audioSink;
        m_audioResample = resample;
        m_pipeline.inbox = &m_inbox;
        // Connected before the pipeline leaves NULL, so no pad appears unhandled.
        g_signal_connect(decoder, "pad-added", G_CALLBACK(onPadAdded), &m_pipeline);
        g_signal_connect(decoder, "no-more-pads", G_CALLBACK(onNoMorePads), &m_pipeline);
        // Sees every element added anywhere inside the pipeline, including those decodebin
        // creates.
        g_signal_connect(m_pipeline.pipeline, "deep-element-added",
            G_CALLBACK(GstPipelineParts::onElementAdded), nullptr);
        GstAppSinkCallbacks callbacks {};
        callbacks.new_sample = onNewSample;
        callbacks.new_preroll = onNewSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(videoSink), &callbacks, &m_inbox, nullptr);
        gst_app_sink_set_callbacks(GST_APP_SINK(audioSink), &callbacks, &m_inbox, nullptr);
        // The bus is popped from serve, so messages need no main loop.
        m_bus = gst_element_get_bus(m_pipeline.pipeline);
        // PAUSED starts the preroll asynchronously; ASYNC_DONE later tells when it is done.
        return gst_element_set_state(m_pipeline.pipeline, GST_STATE_PAUSED)
            != GST_STATE_CHANGE_FAILURE;
    }

    // The session's loop; returns the renderer's exit status.
    int serve()
    {
        // Bus messages do not wake the inbox, so the 20 ms timeout keeps them polled. Closing
        // returns 0 before any command taken in the same pass is obeyed.
        for (;;) {
            std::deque<Playback::Control> commands;
            {
                std::unique_lock lock(m_inbox.mutex);
                if (m_inbox.commands.empty() && !m_inbox.closed && !m_inbox.samples)
                    m_inbox.changed.wait_for(lock, std::chrono::milliseconds(20));
                commands.swap(m_inbox.commands);
                m_inbox.samples = false;
                if (m_inbox.closed)
                    return 0;
            }
            // Obeyed outside the lock, so the command thread can keep queueing.
            for (const Playback::Control& control : commands)
                obey(control);
            dropSilentBranch();
            if (!takeMessages() || !sendSamples())
                return m_status;
        }
    }

private:
    void obey(const Playback::Control& control)
    {
        switch (control.command) {
        case Playback::Command::play:
            // Play after the end starts again from 0.
            if (m_ended)
                seek(0);
            m_playing = true;
            gst_element_set_state(m_pipeline.pipeline, GST_STATE_PLAYING);
            break;
        case Playback::Command::pause:
            m_playing = false;
            gst_element_set_state(m_pipeline.pipeline, GST_STATE_PAUSED);
            break;
        case Playback::Command::seek:
            seek(control.first);
            break;
        case Playback::Command::soundOn:
            m_sound = true;
            break;
        case Playback::Command::soundOff:
            m_sound = false;
            break;
        case Playback::Command::viewSize: {
            // Each side is capped at 65535 before the int conversion, so 4294967295 becomes 65535
            // instead of a negative size.
            m_limit = Playback::frameLimit(QSize(int(std::min<quint32>(control.first, 65535)),
                int(std::min<quint32>(control.second, 65535))));
            GstCaps* caps = videoCaps(m_limit);
            g_object_set(m_pipeline.videoFilter, "caps", caps, nullptr);
            gst_caps_unref(caps);
            break;
        }
        case Playback::Command::painted:
            // Subtracts at most what is outstanding, so with 2 unpainted and painted 5 the count
            // is 0, never negative.
            m_unpainted -= int(std::min<quint32>(control.first, quint32(m_unpainted)));
            break;
        }
    }

    // A file without sound leaves its sound sink without a stream, and a pipeline reports its
    // end only once every sink has had one: the sound branch goes.
    void dropSilentBranch()
    {
        // Acts only once decodebin has no more pads to add and none was sound; clearing audioSink
        // keeps it from acting twice.
        if (!m_pipeline.audioSink || !m_pipeline.noMorePads || m_pipeline.audioLinked)
            return;
        GstElement* branch[] = { m_pipeline.audioInput, m_audioResample, m_pipeline.audioSink };
        m_pipeline.audioSink = nullptr;
        for (GstElement* element : branch) {
            // Each element is stopped before it leaves the bin.
            gst_element_set_state(element, GST_STATE_NULL);
            gst_bin_remove(GST_BIN(m_pipeline.pipeline), element);
        }
    }

    void seek(quint32 milliseconds)
    {
        m_ended = false;
        // Whatever was in flight is dropped by the program's count as well as ours: the
        // frames after a seek are new.
        m_showPreroll = true;
        // The multiplication is done in gint64, so even 0xffffffff ms cannot overflow.
        gst_element_seek_simple(m_pipeline.pipeline, GST_FORMAT_TIME,
            GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
            gint64(milliseconds) * GST_MSECOND);
    }

    // An empty frame (one the conversion rejected) counts as sent; a failed write ends the session
    // with status 0.
    bool send(QByteArray frame)
    {
        if (frame.isEmpty())
            return true;
        Protocol::stampId(frame, m_id);
        if (!writeAll(m_output, frame)) {
            m_status = 0;
            return false;
        }
        return true;
    }

    // Sends the duration in milliseconds and 1 or 0 for linked sound; an unknown or negative
    // duration is sent as 0, and an unchanged one is not sent again.
    bool announce()
    {
        gint64 duration = 0;
        if (!gst_element_query_duration(m_pipeline.pipeline, GST_FORMAT_TIME, &duration)
            || duration < 0)
            duration = 0;
        const quint32 milliseconds = millisecondsOf(GstClockTime(duration));
        if (m_announced && milliseconds == m_duration)
            return true;
        m_announced = true;
        m_duration = milliseconds;
        QByteArray body;
        Protocol::appendNumber(body, milliseconds);
        Protocol::appendNumber(body, m_pipeline.audioLinked ? 1 : 0);
        return send(Protocol::frame(Protocol::Tag::playing, body));
    }

    bool takeMessages()
    {
        while (MessagePtr message { gst_bus_pop_filtered(m_bus,
            GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS | GST_MESSAGE_ASYNC_DONE
                | GST_MESSAGE_DURATION_CHANGED)) }) {
            switch (GST_MESSAGE_TYPE(message.get())) {
            case GST_MESSAGE_ERROR:
                // The session ends either way, so whether the failure was written does not matter.
                send(errorText(message.get()));
                m_status = 0;
                return false;
            case GST_MESSAGE_EOS:
                // Paused and marked ended, so the next play seeks to 0.
                m_ended = true;
                m_playing = false;
                gst_element_set_state(m_pipeline.pipeline, GST_STATE_PAUSED);
                if (!send(Protocol::frame(Protocol::Tag::ended)))
                    return false;
                break;
            // Arrives after the opening preroll and after each flushing seek; if no video pad is
            // linked by then, the file has none.
            case GST_MESSAGE_ASYNC_DONE:
                if (!m_pipeline.videoLinked) {
                    send(Protocol::failureFrame(Protocol::Refusal::unreadable,
                        QStringLiteral("The file holds no video stream.")));
                    m_status = 0;
                    return false;
                }
                if (!announce())
                    return false;
                // Paused after opening or a seek: the frame there is shown at once.
                if (m_showPreroll && !m_playing) {
                    m_showPreroll = false;
                    SamplePtr sample(
                        gst_app_sink_try_pull_preroll(GST_APP_SINK(m_pipeline.videoSink), 0));
                    if (sample && !sendMovie(sample.get()))
                        return false;
                }
                break;
            case GST_MESSAGE_DURATION_CHANGED:
                if (m_announced && !announce())
                    return false;
                break;
            default:
                break;
            }
        }
        return true;
    }

    // Only frames that actually became bytes count as unpainted.
    bool sendMovie(GstSample* sample)
    {
        QByteArray frame = movieFrame(sample);
        if (frame.isEmpty())
            return true;
        ++m_unpainted;
        return send(std::move(frame));
    }

    bool sendSamples()
    {
        // All sound is pulled, even with the sound off: with drop disabled, a full sink of 8
        // buffers would hold the pipeline up.
        while (SamplePtr sample {
            gst_app_sink_try_pull_sample(GST_APP_SINK(m_pipeline.audioSink), 0) }) {
            if (m_sound && !send(soundFrame(sample.get())))
                return false;
        }
        // Once framesInFlight frames await painting, no more video is pulled; the one-buffer sink
        // then holds the decoder.
        if (m_unpainted >= Playback::framesInFlight)
            return true;
        if (SamplePtr sample {
                gst_app_sink_try_pull_sample(GST_APP_SINK(m_pipeline.videoSink), 0) }) {
            // A sample past the preroll means the preroll frame is no longer wanted.
            m_showPreroll = false;
            if (!sendMovie(sample.get()))
                return false;
            // More may wait: look again without sleeping.
            m_inbox.wake();
        }
        return true;
    }

    int m_output;
    // Every frame of the session carries the id of the request that started it.
    quint32 m_id;
    QSize m_limit;
    Inbox m_inbox;
    Pipeline m_pipeline;
    GstBus* m_bus = nullptr;
    GstElement* m_audioResample = nullptr;
    // Every path shown sets it to 0.
    int m_status = 0;
    int m_unpainted = 0;
    quint32 m_duration = 0;
    bool m_announced = false;
    bool m_playing = false;
    bool m_ended = false;
    bool m_sound = false;
    // True at the start, so the first ASYNC_DONE shows the opening frame.
    bool m_showPreroll = true;
};

} // namespace

int VideoPlaybackSession::run(
    QByteArrayView startBody, quint32 id, int fileDescriptor, int input, int output)
{
    const std::optional<QSize> limit = Playback::parseStart(startBody);
    // Refusals happen before the session loop; they write a stamped failure and return 0 instead
    // of exiting.
    const auto refuse = [&](Protocol::Refusal why, const QString& reason) {
        QByteArray frame = Protocol::failureFrame(why, reason);
        Protocol::stampId(frame, id);
        writeAll(output, frame);
        return 0;
    };
    if (!limit)
        return refuse(Protocol::Refusal::badRequest,
            QStringLiteral("The request for a video session is malformed."));
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return refuse(
            Protocol::Refusal::unreadable, QStringLiteral("GStreamer could not be started."));
    // Never deleted: the reading thread may still be blocked on the pipe when the renderer ends.
    auto* session = new Session(output, id, *limit);
    if (!session->build(fileDescriptor))
        return refuse(
            Protocol::Refusal::unreadable, QStringLiteral("The video could not be opened."));
    // Started only once build has succeeded, so commands reach a ready inbox; detached, since
    // nothing joins it.
    std::thread(readCommands, input, &session->inbox()).detach();
    const int status = session->serve();
    // Set to NULL before _exit, which skips static destructors and atexit handlers.
    session->stop();
    ::_exit(status);
}
