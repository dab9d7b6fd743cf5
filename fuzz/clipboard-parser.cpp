// A whole clipboard as records: one byte picks the format (its index in the list below, modulo
// its length), then the format's bytes up to the two bytes FF FE. Run with
// -malloc_limit_mb=512, the parser's decode allocation limit: beside the pixel buffer of a
// picture within the limits, which that limit bounds, nothing it does for one input comes near.
#include "Platform/ClipboardSource.h"
#include "Services/Clipboard/ClipboardParser.h"

#include <QList>
#include <QPair>

namespace {

const QStringList kFormats { QStringLiteral("text/uri-list"),
    QStringLiteral("x-special/gnome-copied-files"), QStringLiteral("image/png"),
    QStringLiteral("image/tiff"), QStringLiteral("image/bmp"), QStringLiteral("image/jpeg"),
    QStringLiteral("image/gif"), QStringLiteral("x-kde-passwordManagerHint"),
    QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext"),
    QStringLiteral("text/html"), QStringLiteral("text/plain;charset=utf-8"),
    QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING"), QStringLiteral("image/svg+xml") };

class RecordSource : public ClipboardSource
{
public:
    explicit RecordSource(const QByteArray& input)
    {
        qsizetype i = 0;
        while (i < input.size()) {
            const QString format = kFormats.at(uchar(input.at(i)) % kFormats.size());
            ++i;
            qsizetype end = input.indexOf("\xFF\xFE", i);
            if (end < 0)
                end = input.size();
            m_entries.append({ format, input.mid(i, end - i) });
            i = end + 2;
        }
    }

    QStringList formats() const override
    {
        QStringList result;
        for (const auto& entry : m_entries)
            result << entry.first;
        return result;
    }
    QByteArray data(const QString& mimeType) const override
    {
        for (const auto& entry : m_entries) {
            if (entry.first == mimeType)
                return entry.second;
        }
        return {};
    }

private:
    QList<QPair<QString, QByteArray>> m_entries;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ClipboardParser parser;
    const RecordSource source(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)parser.read(source, {});
    return 0;
}
