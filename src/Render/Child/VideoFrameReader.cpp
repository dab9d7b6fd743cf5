/*
 * Decodes the first frame of a video into a QImage with GStreamer, within a size limit and a time
 * limit. read builds two chains, source to decodebin and videoscale to videoconvert to appsink,
 * which are joined only when decodebin adds pads at run time. The pad callbacks run on streaming
 * threads and record what they linked in a Branches value shared with the reading thread. That
 * thread pauses the pipeline, polls the bus until the preroll completes, fails or runs out of
 * time, and pulls the prerolled sample from the appsink. handleVideoFrame parses a request and
 * answers with the frame's pixels or a failure frame.
 */
#include "Render/Child/VideoFrameReader.h"

#include "Render/Child/GstPipelineParts.h"
#include "Render/Child/HandedFile.h"

#include <QDeadlineTimer>

#include <atomic>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

// Deleter for GStreamer objects held by unique_ptr; it skips null, so a pointer from a failed call
// can be held too.
template<typename T> struct GstUnref
{
    void operator()(T* object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
using ElementPtr = std::unique_ptr<GstElement, GstUnref<GstElement>>;
using BusPtr = std::unique_ptr<GstBus, GstUnref<GstBus>>;

struct MessageUnref
{
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, MessageUnref>;

struct SampleUnref
{
    void operator()(GstSample* sample) const { gst_sample_unref(sample); }
};
using SamplePtr = std::unique_ptr<GstSample, SampleUnref>;

// Starts GStreamer once per process, on whichever thread asks first; later calls return the same
// outcome, so a failed start is not retried.
bool initialised()
{
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = gst_init_check(nullptr, nullptr, nullptr); });
    return ok;
}

// What the decoder's pad callbacks share with the reading thread.
struct Branches
{
    GstElement* pipeline = nullptr;
    GstElement* videoInput = nullptr;
    // Written on a streaming thread and read by the polling loop, hence atomic; once the first
    // video pad is linked, later video pads are drained instead.
    std::atomic_bool videoLinked { false };
    std::atomic_bool noMorePads { false };
};

// The first video stream goes to the frame branch; every other stream (sound, a second video,
// subtitles) ends in a sink that takes no part in the preroll, so it can neither hold up nor
// fail the read.
void onPadAdded(GstElement*, GstPad* pad, gpointer data)
{
    auto* branches = static_cast<Branches*>(data);
    // A new pad may not have fixed caps yet, so the caps it could produce are queried instead;
    // only the first structure's name is tested.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const GstStructure* structure = caps ? gst_caps_get_structure(caps, 0) : nullptr;
    const bool video
        = structure && g_str_has_prefix(gst_structure_get_name(structure), "video/x-raw");
    if (caps)
        gst_caps_unref(caps);
    // A video pad that fails to link falls through to drain, like any other stream.
    if (video && !branches->videoLinked) {
        GstPad* sink = gst_element_get_static_pad(branches->videoInput, "sink");
        const bool linked = gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
        gst_object_unref(sink);
        if (linked) {
            branches->videoLinked = true;
            return;
        }
    }
    GstPipelineParts::drain(branches->pipeline, pad);
}

void onNoMorePads(GstElement*, gpointer data)
{
    static_cast<Branches*>(data)->noMorePads = true;
}

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gst_message_parse_error(message, &error, nullptr);
    QString text = error && error->message ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    // A missing or empty message gets a generic text, because the loop in read takes an empty
    // failure to mean no failure and would keep waiting.
    return text.isEmpty() ? QStringLiteral("The video could not be decoded.") : text;
}

QImage imageOf(GstSample* sample)
{
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    GstVideoInfo info;
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps))
        return {};
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ))
        return {};
    // Plane 0 is read as RGB32, which fits the BGRx format the appsink demands; the copy is needed
    // because this view points into the buffer that is unmapped just after.
    const QImage view(static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
        GST_VIDEO_FRAME_WIDTH(&frame), GST_VIDEO_FRAME_HEIGHT(&frame),
        GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0), QImage::Format_RGB32);
    QImage image = view.copy();
    gst_video_frame_unmap(&frame);
    return image;
}

} // namespace

VideoFrameReader::Frame VideoFrameReader::read(
    const QString& path, QSize limit, std::chrono::milliseconds timeLimit)
{
    if (!initialised())
        return { {}, QStringLiteral("GStreamer could not be started.") };

    ElementPtr pipeline(gst_pipeline_new(nullptr));
    // A file the program handed over is read from its descriptor: the sandbox refuses the path.
    const int handed = HandedFile::descriptor();
    GstElement* source = gst_element_factory_make(handed >= 0 ? "fdsrc" : "filesrc", nullptr);
    GstElement* decoder = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* scale = gst_element_factory_make("videoscale", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !decoder || !convert || !scale || !sink) {
        // Elements not yet in a bin are floating, so ref_sink then unref is what frees them; the
        // pipeline itself is freed by its ElementPtr.
        for (GstElement* element : { source, decoder, convert, scale, sink })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        return { {}, QStringLiteral("GStreamer's base plug-ins are not installed.") };
    }
    // From here the pipeline owns every element, so later returns only release the pipeline.
    gst_bin_add_many(GST_BIN(pipeline.get()), source, decoder, convert, scale, sink, nullptr);
    if (handed >= 0) {
        ::lseek(handed, 0, SEEK_SET);
        g_object_set(source, "fd", handed, nullptr);
    } else {
        g_object_set(source, "location", path.toLocal8Bit().constData(), nullptr);
    }

    // The appsink takes only BGRx frames with square pixels and each side between 1 and the limit
    // (a zero or negative limit becomes 1), which makes the scaler shrink larger frames.
    GstCaps* caps
        = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "pixel-aspect-ratio",
            GST_TYPE_FRACTION, 1, 1, "width", GST_TYPE_INT_RANGE, 1, std::max(1, limit.width()),
            "height", GST_TYPE_INT_RANGE, 1, std::max(1, limit.height()), nullptr);
    // Without sync the preroll does not wait on a clock; at most one buffer is held and newer ones
    // are dropped, keeping memory to one frame.
    g_object_set(sink, "caps", caps, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(caps);
    // Scaled before it is converted: an 8192x8192 frame turned into BGRx first would be 256 MiB.
    if (!gst_element_link(source, decoder) || !gst_element_link_many(scale, convert, sink, nullptr))
        return { {}, QStringLiteral("GStreamer's base plug-ins are not installed.") };

    Branches branches;
    branches.pipeline = pipeline.get();
    branches.videoInput = scale;
    // branches lives on this stack frame; the callbacks may use it from streaming threads until
    // the pipeline is set to NULL at the end.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(onPadAdded), &branches);
    g_signal_connect(decoder, "no-more-pads", G_CALLBACK(onNoMorePads), &branches);
    g_signal_connect(pipeline.get(), "deep-element-added",
        G_CALLBACK(GstPipelineParts::onElementAdded), nullptr);

    Frame result;
    BusPtr bus(gst_element_get_bus(pipeline.get()));
    // Pausing prerolls the pipeline: the first frame reaches the appsink and ASYNC_DONE is posted.
    // When the change fails outright, the failure set here keeps the loop from running.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        result.failure = QStringLiteral("The video could not be opened.");
    const QDeadlineTimer deadline(timeLimit);
    while (result.failure.isEmpty() && result.image.isNull()) {
        if (deadline.hasExpired()) {
            result.failure = QStringLiteral("Reading the first frame took too long.");
            break;
        }
        // decodebin has announced all its pads and none of them was linked as video, so no frame
        // can come.
        if (branches.noMorePads && !branches.videoLinked) {
            result.failure = QStringLiteral("The file holds no video stream.");
            break;
        }
        // Short waits, so a stream without video is seen soon.
        MessagePtr message(gst_bus_timed_pop_filtered(bus.get(), 50 * GST_MSECOND,
            GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_EOS)));
        if (!message)
            continue;
        switch (GST_MESSAGE_TYPE(message.get())) {
        case GST_MESSAGE_ERROR:
            result.failure = errorText(message.get());
            break;
        case GST_MESSAGE_EOS:
            result.failure = QStringLiteral("The video has no frames.");
            break;
        case GST_MESSAGE_ASYNC_DONE: {
            // A zero timeout suffices: after ASYNC_DONE the preroll sample is already there when a
            // video pad was linked.
            SamplePtr sample(gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 0));
            if (sample)
                result.image = imageOf(sample.get());
            if (result.image.isNull())
                result.failure = branches.videoLinked
                    ? QStringLiteral("The video could not be decoded.")
                    : QStringLiteral("The file holds no video stream.");
            break;
        }
        default:
            break;
        }
    }
    // Stopping joins the streaming threads, so nothing touches `branches` after this.
    gst_element_set_state(pipeline.get(), GST_STATE_NULL);
    return result;
}

// Malformed requests get badRequest; a frame that could not be read gets unreadable with read's
// reason.
QByteArray handleVideoFrame(QByteArrayView body)
{
    const std::optional<VideoFrameRequest::Request> request = VideoFrameRequest::parse(body);
    if (!request)
        return RenderProtocol::failureFrame(RenderProtocol::Refusal::badRequest,
            QStringLiteral("The request for the video's first frame is malformed."));
    const VideoFrameReader::Frame frame = VideoFrameReader::read(request->path, request->limit);
    if (frame.image.isNull())
        return RenderProtocol::failureFrame(RenderProtocol::Refusal::unreadable, frame.failure);
    return VideoFrameRequest::pixelsFrame(frame.image);
}
