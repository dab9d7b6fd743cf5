/*
 * Ends unused pads in a fakesink added to the pipeline, and limits any element that appears in the
 * bin with a max-threads property to one thread.
 */
#include "Render/Child/GstPipelineParts.h"

namespace GstPipelineParts {

void drain(GstElement* pipeline, GstPad* pad)
{
    GstElement* drain = gst_element_factory_make("fakesink", nullptr);
    if (!drain)
        return;
    g_object_set(drain, "async", FALSE, "sync", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), drain);
    // Brings the new sink to the pipeline's current state, so a drain added while it runs starts
    // at once.
    gst_element_sync_state_with_parent(drain);
    GstPad* sink = gst_element_get_static_pad(drain, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

void onElementAdded(GstBin*, GstBin*, GstElement* element, gpointer)
{
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads"))
        g_object_set(element, "max-threads", 1, nullptr);
}

} // namespace GstPipelineParts
