#include "FakeClipboard.h"

#include <QMimeData>

QStringList FakeClipboard::formats() const
{
    ++m_formatsReads;
    QStringList result;
    for (const Entry& entry : m_entries)
        result << entry.first;
    return result;
}

QByteArray FakeClipboard::data(const QString& mimeType) const
{
    ++m_dataReads;
    for (const Entry& entry : m_entries) {
        if (entry.first == mimeType)
            return entry.second;
    }
    return {};
}

void FakeClipboard::setContent(std::unique_ptr<QMimeData> content)
{
    QList<Entry> entries;
    if (content) {
        const QStringList formats = content->formats();
        for (const QString& format : formats)
            entries << Entry(format, content->data(format));
    }
    m_entries = entries;
    m_writes << entries;
    ++m_changeCount;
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
