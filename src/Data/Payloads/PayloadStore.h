#pragma once

#include "Utils/Result.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

struct ClipItem;

// The flat folder of payload files: the bytes of picture (PNG), rich-text (RTF) and HTML clips,
// each in "<clip id>.<extension>". Files are owner-only (0600) and written atomically; the
// folder is created again when it has gone missing. The clip table is the only record of which
// file belongs to which clip.
//
// The folder may be a link to a folder elsewhere (big files kept on another disk), which can
// hold the user's own files too. So the store deletes only what it wrote itself: entries named
// by its own pattern (isOwnFileName) directly in the folder, and of those only regular files,
// or links, which are unlinked, never followed. A sub-folder is never deleted, whatever its name.
//
// Rows keep the absolute path the file had when it was stored. A data folder moved elsewhere (a
// restored backup, a renamed home, another VELLISENT_DATA_DIR) leaves rows naming the old place;
// resolve() finds the same file name in this folder, and the sweeps keep every file whose name a
// row refers to, wherever the row says it lies.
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

    // Whether `name` is one this store gives its files: an upper-case clip id, then optionally
    // an extension, then optionally the suffix of a temporary file a cut-off write left behind.
    static bool isOwnFileName(const QString& name);

    // The path in this folder that a row's stored payload path stands for: a path whose file
    // name is the store's own and that lies in a folder named "payloads" (this one, or that of
    // an earlier data folder) names the file of that name here. Any other path is given back
    // unchanged, and is never deleted by the store.
    QString resolve(const QString& storedPath) const;
    std::optional<QString> resolve(const std::optional<QString>& storedPath) const;
    // resolve() applied to the payload path of every clip of a listing.
    void resolve(QList<ClipItem>& clips) const;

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

    // Removes every file of the store's own (isOwnFileName) directly in the folder, except files
    // in flight (and the temporary file of one being written). Links of that name are removed
    // themselves, never followed; sub-folders and files of other names stay. Errors are ignored.
    void clearAll();

    // Removes every file of the store's own directly in the folder whose name no path in
    // `referenced` (the paths rows refer to) ends in, and that is not in flight: what a crash
    // between a payload write and its row left behind. The same rules as clearAll().
    void removeFilesOtherThan(const QStringList& referenced) const;

    // Makes every regular file of the store's own in the folder that this user owns and that
    // others could read or write owner-only (0600), by path, following no link. Returns how many
    // were changed.
    int restrictFileModes() const;

    // A file (or anything but a folder) standing where the folder belongs is renamed aside
    // ("payloads.corrupt-<UTC time>") and the folder made; true when the folder is there. A link
    // to a folder that is missing (a disk not mounted) is left as it is.
    bool prepareDirectory() const;

    // Removes the payload file a clip row names (through resolve()), but only a file of the
    // store's own directly in this folder: a path from the database that points anywhere else,
    // or at a sub-folder, is left alone. A link is removed, never its target. True when the file
    // was removed. A file in flight is no longer, whatever the outcome.
    bool removeFile(const QString& path) const;
    // removeFile for each path, ignoring failures.
    void removeFiles(const QStringList& paths) const;

private:
    // The names of every entry of the folder; none when it cannot be listed.
    QStringList entryNames() const;
    // Removes the folder entry `name` when it is a file of the store's own (a regular file or a
    // link) and not in flight.
    bool removeOwnEntry(const QString& name) const;
    // Whether the folder entry `name` is a file in flight or the temporary file of one.
    bool isInFlight(const QString& name) const;
    void settle(const QString& name) const;

    QString m_directory;
    mutable std::mutex m_inFlightMutex;
    // File names (not paths) in flight.
    mutable QSet<QString> m_inFlight;
};
