/*
 * Keeps the clipboard as an ordered list of format and byte pairs and runs each read on a
 * one-thread pool. readContent copies that list at the moment it is called, so a later setContent
 * or simulateCopy cannot change what a queued read sees. Each read gets a Snapshot that answers
 * from its copy and bumps the shared atomic counters, which resetReadCounts() sets back to zero.
 */
#include "FakeClipboard.h"

#include <QMimeData>

namespace {

class Snapshot : public ClipboardSource
{
public:
    Snapshot(QList<FakeClipboard::Entry> entries, std::atomic<int>& formatsReads,
        std::atomic<int>& dataReads)
        : m_entries(std::move(entries))
        , m_formatsReads(formatsReads)
        , m_dataReads(dataReads)
    { }

    QStringList formats() const override
    {
        ++m_formatsReads;
        QStringList result;
        for (const FakeClipboard::Entry& entry : m_entries)
            result << entry.first;
        return result;
    }

    // A format listed twice answers with its first entry's bytes. An unknown format gives empty
    // bytes, the same as an advertised format with no data.
    QByteArray data(const QString& mimeType) const override
    {
        ++m_dataReads;
        for (const FakeClipboard::Entry& entry : m_entries) {
            if (entry.first == mimeType)
                return entry.second;
        }
        return {};
    }

private:
    QList<FakeClipboard::Entry> m_entries;
    std::atomic<int>& m_formatsReads;
    std::atomic<int>& m_dataReads;
};

} // namespace

FakeClipboard::~FakeClipboard()
{
    // Waiting here keeps any read from outliving the counters and the object its lambda captures.
    m_pool.waitForDone();
}

void FakeClipboard::readContent(ReadWork work)
{
    // With one thread, reads run one at a time in the order they were asked for.
    m_pool.setMaxThreadCount(1);
    m_pool.start([this, work = std::move(work), entries = m_entries] {
        work(Snapshot(entries, m_formatsReads, m_dataReads));
    });
}

void FakeClipboard::setContent(std::unique_ptr<QMimeData> content)
{
    QList<Entry> entries;
    // A null content clears the clipboard, yet it still counts as one change and one write.
    if (content) {
        const QStringList formats = content->formats();
        for (const QString& format : formats)
            entries << Entry(format, content->data(format));
    }
    m_entries = entries;
    m_writes << entries;
    ++m_changeCount;
}

QByteArray FakeClipboard::data(const QString& mimeType) const
{
    for (const Entry& entry : m_entries) {
        if (entry.first == mimeType)
            return entry.second;
    }
    return {};
}

void FakeClipboard::setEntries(const QList<Entry>& entries)
{
    m_entries = entries;
}

void FakeClipboard::simulateCopy(const QList<Entry>& entries)
{
    m_entries = entries;
    ++m_changeCount;
}

void FakeClipboard::resetReadCounts()
{
    m_formatsReads = 0;
    m_dataReads = 0;
}
