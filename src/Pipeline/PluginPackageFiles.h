#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QString>

// File operations on plugin packages, which come from outside and may hold anything: links that
// point anywhere, pipes that block a reader forever, device files. Nothing here ever follows a
// link inside a package or opens anything but a regular file or a folder.
namespace PluginPackageFiles {

// The whole of a regular file of at most `maxBytes`, opened without following a link and
// without blocking (a pipe put in its place is refused, not waited on). Fails with a sentence
// naming `displayName`.
Result<QByteArray> readRegularFile(
    const QString& path, const QString& displayName, qint64 maxBytes);

// Copies the tree under folder `source` into the existing, empty folder `destination`. Folders
// and regular files are copied (files 0600, folders 0700); links are copied as links with the
// same target text, never followed; a pipe, socket or device anywhere in the tree fails the
// copy. On failure part of the tree may have been copied; the caller removes `destination`.
Result<void, QString> copyTree(const QString& source, const QString& destination);

// Whether `relativePath`, taken inside folder `root`, names something that exists and, with
// every link on the way resolved, lies strictly inside `root` (not `root` itself).
bool resolvesInside(const QString& root, const QString& relativePath);

// The path with every link resolved; empty when it does not exist.
QString canonicalPath(const QString& path);

// Whether `path` equals `folder` or lies below it (both canonical).
bool isSameOrInside(const QString& path, const QString& folder);

// Removes `path`: a folder with everything in it, a file, or a link itself (never the link's
// target). Errors are ignored; true when nothing is left at `path`.
bool removeAll(const QString& path);

} // namespace PluginPackageFiles
