#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// The flat folder of payload files: the bytes of picture (PNG), rich-text (RTF) and HTML clips,
// each in "<clip id>.<extension>". Files are owner-only (0600) and written atomically; the
// folder is created again when it has gone missing. The clip table is the only record of which
// file belongs to which clip.
//
// Shared with the clipboard reader's thread, which calls write() for each new picture, while the
// history's writer thread uses the rest. What makes that safe: the folder's path is set at
// construction and never changed, every call works through file objects of its own, a write
// goes to the new clip's id, which no other call names before the clip's row exists, and the one
// shared state, the set of files written whose row is not stored yet, is kept under a lock.
//
// A file written is "in flight" until markStored() (its row is in the history) or removeFile()
// (it is given up). The sweeps that take files no row names (clearAll(), removeFilesOtherThan())
// leave files in flight alone: a capture read while the history is cleared keeps its file, and
// its row, stored after the clear, finds the file there.
class PayloadStore
{
public:
    explicit PayloadStore(QString directory);

    QString directory() const { return m_directory; }

    // Writes `bytes` to "<id>.<fileExtension>" in one step (a reader sees the old file or the
    // whole new one, never a part) and returns the file's absolute path, which stays in flight
    // until markStored() or removeFile(). Fails with the file system's error text.
    Result<QString> write(const QByteArray& bytes, const QString& id, const QString& fileExtension);
    // The row that names the file written at `path` is stored: from now on the file goes with
    // its row.
    void markStored(const QString& path);

    // Copies `path` to "<id>" plus the source's extension, for a clip copy. Absent `path`
    // gives absent at once. An existing target or a failed copy fails with the error text.
    Result<std::optional<QString>> duplicate(const std::optional<QString>& path, const QString& id);

    // Removes every entry of the folder, stray files and sub-folders included, except files in
    // flight (and the temporary file of one being written). Symbolic links are removed
    // themselves, never followed. Errors are ignored.
    void clearAll();

    // Removes every file directly in the folder whose path is not in `referenced` (the paths
    // rows refer to) and that is not in flight: what a crash between a payload write and its
    // row left behind. Links are unlinked, never followed; sub-folders are left alone.
    void removeFilesOtherThan(const QStringList& referenced) const;

    // A file (or anything but a folder) standing where the folder belongs is renamed aside
    // ("payloads.corrupt-<UTC time>") and the folder made; true when the folder is there.
    bool prepareDirectory() const;

    // Removes one payload file named by a clip row, but only when it lies directly in this
    // folder: a path from the database that points anywhere else, or at a sub-folder, is left
    // alone. A link is removed, never its target. True when the file was removed. A file in
    // flight is no longer, whatever the outcome.
    bool removeFile(const QString& path) const;
    // removeFile for each path, ignoring failures.
    void removeFiles(const QStringList& paths) const;

private:
    // Whether the folder entry `name` is a file in flight or the temporary file of one.
    bool isInFlight(const QString& name) const;
    void settle(const QString& name) const;

    QString m_directory;
    mutable std::mutex m_inFlightMutex;
    // File names (not paths) in flight.
    mutable QSet<QString> m_inFlight;
};
