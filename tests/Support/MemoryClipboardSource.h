#pragma once

#include "Platform/ClipboardSource.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// A clipboard's content held in memory, in the owner's order; an entry with empty bytes is a
// format that is advertised but yields no data.
class MemoryClipboardSource : public ClipboardSource
{
public:
    using Entry = QPair<QString, QByteArray>;

    explicit MemoryClipboardSource(QList<Entry> entries = {})
        : m_entries(std::move(entries))
    { }

    QStringList formats() const override
    {
        QStringList result;
        for (const Entry& entry : m_entries)
            result << entry.first;
        return result;
    }

    QByteArray data(const QString& mimeType) const override
    {
        for (const Entry& entry : m_entries) {
            if (entry.first == mimeType)
                return entry.second;
        }
        return {};
    }

private:
    QList<Entry> m_entries;
};
