#pragma once

#include <QByteArrayView>
#include <QtGlobal>

// One video played for the program (VideoPlaybackProtocol.h), in the renderer: GStreamer reads
// the file from the descriptor the program handed over (never by its path), decodes it, scales
// every frame to the view before converting it, and sends the frames and the sound at their
// times, never more than a few frames ahead of what the program has painted. Runs until the
// program closes the pipe or kills the renderer; returns the renderer's exit status. Every frame
// it sends carries id, the id of the request that started the session.
namespace VideoPlaybackSession {

int run(QByteArrayView startBody, quint32 id, int fileDescriptor, int input, int output);

} // namespace VideoPlaybackSession
