#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Replacing a file so that it is either the old one or the whole new one, also on a full disk,
// a file-size limit or a crash: the bytes go to a temporary file beside the target, and only
// when every byte was written, synced and the file closed without an error is it renamed over
// the target. A buffered writer that reports the write before the flush, and renames whatever
// reached the disk, turns a full disk into an empty settings file.
namespace AtomicFile {

enum class Link {
    // A link at the target path is followed: the file it points at is replaced, the link stays
    // (a settings file kept in a folder of dotfiles).
    follow,
    // A link at the target path is replaced by the new file; what it pointed at is not touched.
    replace,
};

// Writes `bytes` to `path` as described, the new file with `mode` from its creation on. Fails
// with the system's reason ("No space left on device", "File too large", ...), leaving the old
// file as it was and no temporary file behind.
Result<void, QString> replace(
    const QString& path, const QByteArray& bytes, mode_t mode, Link link = Link::follow);

} // namespace AtomicFile
