#pragma once

#include "Platform/Clipboard.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>

// An in-memory clipboard for tests that must script what the clipboard holds and when it
// changes, including faults a real owner rarely produces (a format advertised with no data).
// It records what the program wrote and how often it read, so a test can check that nothing
// is fetched while the change count stands still. Reads run on a thread of the fake's own,
// over the content as it was when the read was asked for, as the real clipboard's do.
class FakeClipboard : public Clipboard
{
public:
    using Entry = QPair<QString, QByteArray>;

    // Clipboard
    ~FakeClipboard() override;

    quint64 changeCount() const override { return m_changeCount; }
    void readContent(ReadWork work) override;
    // Stores the content as the clipboard's (in the QMimeData's format order), counts one
    // change and keeps a copy in writes().
    void setContent(std::unique_ptr<QMimeData> content) override;

    // Replaces the content without touching the change count. An entry with empty bytes is
    // a format that is advertised but yields no data.
    void setEntries(const QList<Entry>& entries);
    // What another program's copy looks like: new content and one change.
    void simulateCopy(const QList<Entry>& entries);
    // One change with the content left as it is (an owner re-asserting the same content).
    void simulateChange() { ++m_changeCount; }
    void setChangeCount(quint64 count) { m_changeCount = count; }

    QList<Entry> entries() const { return m_entries; }
    // The bytes the clipboard holds now in that format (not counted as a read).
    QByteArray data(const QString& mimeType) const;

    // Every setContent() call, as the entries it left on the clipboard (empty for a clear).
    const QList<QList<Entry>>& writes() const { return m_writes; }

    // Calls of formats() and data() since construction or the last resetReadCounts().
    int formatsReadCount() const { return m_formatsReads; }
    int dataReadCount() const { return m_dataReads; }
    // Reads asked for and not yet finished.
    bool isReading() const { return m_pool.activeThreadCount() > 0; }
    void resetReadCounts();

private:
    quint64 m_changeCount = 0;
    QList<Entry> m_entries;
    QList<QList<Entry>> m_writes;
    std::atomic<int> m_formatsReads = 0;
    std::atomic<int> m_dataReads = 0;
    QThreadPool m_pool;
};
