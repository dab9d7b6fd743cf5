#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The read side of a clipboard: the representations (MIME types) offered and the bytes of one.
// The parser classifies a clipboard only through this, so it can be fed from an in-memory source.
class ClipboardSource
{
public:
    virtual ~ClipboardSource() = default;

    // MIME types the current owner offers, in the owner's order.
    virtual QStringList formats() const = 0;

    // The bytes of one representation; empty when absent, unreadable or advertised but empty.
    virtual QByteArray data(const QString& mimeType) const = 0;

    // True once another owner took the clipboard while this source was being read: what it
    // gave may mix two owners' content and is to be dropped.
    virtual bool ownerChanged() const { return false; }
};
