#pragma once

#include <gst/gst.h>

// What the renderer's two video pipelines (the first frame, playback) do alike.
namespace GstPipelineParts {

// Ends a stream the pipeline does not use (a second video, subtitles, sound where none is
// wanted) in a sink of its own that takes no part in the preroll, so it holds nothing up.
void drain(GstElement* pipeline, GstPad* pad);

// For "deep-element-added": one decoding thread. Frame threading keeps a set of frames per
// thread, which for enormous frames is what runs the renderer out of memory; a single frame
// gains nothing from it, and a view-sized video plays in real time on one.
void onElementAdded(GstBin* bin, GstBin* subBin, GstElement* element, gpointer data);

} // namespace GstPipelineParts
