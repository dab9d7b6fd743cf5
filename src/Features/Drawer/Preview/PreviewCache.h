#pragma once

#include <QString>

#include <optional>

// Previews that take long to make (the PDFs LibreOffice makes of office documents, and the
// note of a document that gave none), kept on disk under $XDG_CACHE_HOME/Vellisent/previews. The
// folders are owner-only (0700) and every file 0600: a preview shows what the copied file holds. An
// entry is named by a hash of its source's path, size and modification time, so a changed file
// misses and its old entry ages out. After every store the folder is brought back under its byte
// limit by dropping the entries used longest ago (a hit counts as a use). Every call touches the
// disk: call it from a preview worker, never the GUI thread. Instances share nothing but the
// folder.
class PreviewCache
{
public:
    static constexpr qint64 defaultByteLimit = 256 * 1024 * 1024;

    explicit PreviewCache(
        QString directory = defaultDirectory(), qint64 byteLimit = defaultByteLimit);

    // $XDG_CACHE_HOME/Vellisent/previews (~/.cache when the variable is unset).
    static QString defaultDirectory();
    // The entry name for a source file; none when the file cannot be looked at.
    static std::optional<QString> keyFor(const QString& sourcePath);

    QString directory() const { return m_directory; }

    // The entry's path when it is there (its use time is renewed).
    std::optional<QString> find(const QString& key, const QString& extension) const;
    // Moves `file` in as the entry (0600) and trims the folder; the entry's path, none when the
    // move failed. `file` must lie on the cache's file system (a work folder of the cache).
    std::optional<QString> store(const QString& key, const QString& extension, const QString& file);
    // Writes bytes as the entry (0600; a small note, such as why a file gave no preview) and
    // trims the folder; the entry's path, none when the write failed.
    std::optional<QString> storeBytes(
        const QString& key, const QString& extension, const QByteArray& bytes);
    // A new empty owner-only folder inside the cache for work in progress; empty on failure.
    // The caller removes it.
    QString makeWorkFolder() const;
    // The bytes the entries take now.
    qint64 size() const;

private:
    bool ensureFolder() const;
    void trim(const QString& keep) const;

    QString m_directory;
    qint64 m_byteLimit;
};
