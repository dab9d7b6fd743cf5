#pragma once

#include "Platform/DefaultsStore.h"

#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

// The defaults store as one JSON object in a file, by default
// $XDG_CONFIG_HOME/Vellisent/defaults.json. Each entry carries its kind next to its value,
//   "drawer_width": { "type": "double", "value": 420 }
// with the kinds "bool", "integer", "double", "string", "stringArray" and "bytes" (base64), so
// kinds that JSON alone would blur (an integer and a double, bytes and a string) stay distinct.
//
// The file is read once, and only when it is a regular file (a link to one is followed) of at
// most 1 MiB: a FIFO would stall the start and a device could be endless. Values live in
// memory; changes are written in the background, coalesced (at most a few writes a second, so
// a text field that stores every keystroke does not sync the disk once per key) and always as
// a whole new file that replaces the old one atomically, owner-only (0600). flush() writes what
// is pending at once; the destructor does too. A write that fails (a full disk) leaves the old
// file whole, is logged and counted, and is tried again by the next write or flush; the values
// stay held in memory meanwhile. The folder gets its owner-only mode when this
// store creates it; an existing folder keeps its mode.
//
// Entries that do not have this form are kept as they are and read as absent kinds. A file that
// exists but cannot be read as a JSON object (or is no regular file, or too large) is never
// overwritten: it is renamed to defaults.json.corrupt-<UTC time> just before the first write.
class JsonDefaultsStore : public QObject, public DefaultsStore
{
    Q_OBJECT

public:
    // Files larger than this are not read.
    static constexpr qint64 maximumFileSize = 1024 * 1024;

    explicit JsonDefaultsStore(QString filePath, QObject* parent = nullptr);
    ~JsonDefaultsStore() override;

    // The per-user file the program uses.
    static QString standardFilePath();
    // The one instance on standardFilePath() that everything in the process shares, so two
    // writers never race over the same file.
    static JsonDefaultsStore& standard();

    QString filePath() const { return m_filePath; }
    // True while an unreadable file waits to be moved aside by the next write.
    bool hasUnreadableFile() const { return m_unreadableFile.load(); }
    // How many times the file has been written (replaced) so far.
    int writeCount() const { return m_writeCount.load(); }
    // How many writes failed so far, and the system's reason for the last one.
    int failedWriteCount() const;
    QString lastWriteFailure() const;

    bool contains(const QString& key) const override;
    std::optional<DefaultsValue> value(const QString& key) const override;
    // Both hold the change at once and schedule a write; they answer true.
    bool setValue(const QString& key, const DefaultsValue& value) override;
    bool remove(const QString& key) override;
    void flush() override;

    // The entry form of one value, and back; exposed for tests that write files by hand.
    static QJsonObject encode(const DefaultsValue& value);
    static std::optional<DefaultsValue> decode(const QJsonValue& entry);

private:
    void load();
    void changed();
    void submitWrite();
    // On the writer thread.
    bool moveUnreadableFileAside();
    bool write(const QJsonObject& root);

    QString m_filePath;
    QJsonObject m_root;
    bool m_dirty = false;
    QTimer m_writeTimer;
    // One thread: writes land in the order they were made.
    QThreadPool m_writer;
    std::atomic<bool> m_unreadableFile = false;
    std::atomic<int> m_writeCount = 0;
    std::atomic<int> m_failedWriteCount = 0;
    // Set by a failed write, so that the next flush writes the file again.
    std::atomic<bool> m_unsaved = false;
    mutable QMutex m_failureMutex;
    QString m_lastWriteFailure;
};
