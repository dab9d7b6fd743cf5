#pragma once

#include <QByteArrayView>

// Whole reads and writes on the renderer's pipes and socket, retried across signals: what the
// request loop and a playback session both speak over.
namespace RenderPipe {

// Reads exactly size bytes; false when the other side closed or an error came first.
bool readExactly(int fd, char* into, qsizetype size);
// Writes every byte; false when the other side went or an error came first.
bool writeAll(int fd, QByteArrayView bytes);

} // namespace RenderPipe
