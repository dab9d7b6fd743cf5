#include "Services/Clipboard/ClipboardParser.h"

#include "Render/PictureRenderer.h"
#include "Utils/HtmlTextExtractor.h"
#include "Utils/HtmlTokenizer.h"
#include "Utils/RtfTextConverter.h"

#include <QCryptographicHash>
#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <charconv>
#include <future>
#include <sys/stat.h>
#include <system_error>

namespace {

const QString kUriListType = QStringLiteral("text/uri-list");
// GNOME's file managers put "copy" or "cut" on the first line, then one URI a line.
const QString kGnomeCopiedFilesType = QStringLiteral("x-special/gnome-copied-files");
const QString kPngType = QStringLiteral("image/png");
const QString kTiffType = QStringLiteral("image/tiff");
constexpr QByteArrayView kPngSignature("\x89PNG\r\n\x1a\n", 8);
// A password manager offers this with the value "secret" beside a copied password.
const QString kPasswordHintType = QStringLiteral("x-kde-passwordManagerHint");

// The clipboard's string, most specific first. Qt presents X11's UTF8_STRING, STRING and
// TEXT targets as "text/plain" and hands their text over as UTF-8.
const QStringList kTextTypes { QStringLiteral("text/plain;charset=utf-8"),
    QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING") };

// The formats offered, read once, so that every later question goes only to formats the
// owner named: each read from another client is a blocking round trip.
class OfferedFormats
{
public:
    explicit OfferedFormats(const ClipboardSource& source)
        : m_source(source)
        , m_formats(source.formats())
    { }

    // The bytes of a format compared without regard to case (MIME types are
    // case-insensitive); empty when not offered.
    QByteArray data(const QString& mimeType) const
    {
        for (const QString& format : m_formats) {
            if (format.compare(mimeType, Qt::CaseInsensitive) == 0)
                return m_source.data(format);
        }
        return {};
    }

    const QStringList& formats() const { return m_formats; }

private:
    const ClipboardSource& m_source;
    QStringList m_formats;
};

QList<QUrl> fileUrls(const QByteArray& list, bool skipFirstLine)
{
    QList<QUrl> urls;
    const QList<QByteArray> lines = list.split('\n');
    for (qsizetype i = skipFirstLine ? 1 : 0; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue; // comments are allowed in a URI list
        const QUrl url(QString::fromUtf8(line), QUrl::TolerantMode);
        if (url.isValid() && url.isLocalFile())
            urls << url;
    }
    return urls;
}

std::optional<ParsedClip> parseDocument(const OfferedFormats& offered,
    const QSet<QString>& ignoredFileExtensions, const QSet<QString>& mediaExtensions)
{
    QList<QUrl> urls = fileUrls(offered.data(kUriListType), false);
    if (urls.isEmpty())
        urls = fileUrls(offered.data(kGnomeCopiedFilesType), true);
    if (urls.isEmpty())
        return std::nullopt;

    // Only the first file is a candidate; the others are never tried.
    const QString path = urls.first().toLocalFile();
    const QString extension = ClipItem::pathExtension(path).toLower();
    if (!ClipboardParser::acceptedFileExtensions().contains(extension)
        || ignoredFileExtensions.contains(extension))
        return std::nullopt;

    ParsedClip clip;
    clip.type = mediaExtensions.contains(extension) ? ClipType::media : ClipType::document;
    clip.plainText = path;
    clip.contentHash = ClipboardParser::hash(ClipboardParser::fileHashInput(path).toUtf8());
    return clip;
}

ParsedClip pictureClip(const QByteArray& png, QString contentHash)
{
    ParsedClip clip;
    clip.type = ClipType::media;
    clip.payloadData = png;
    clip.payloadExtension = QStringLiteral("png");
    clip.contentHash = std::move(contentHash);
    return clip;
}

struct PictureOutcome
{
    std::optional<ParsedClip> clip;
    std::optional<QSize> tooLarge;
    bool metadataTooLarge = false;
    bool timedOut = false;

    bool refused() const { return tooLarge || metadataTooLarge || timedOut; }
};

PictureOutcome pictureFrom(const QByteArray& bytes, const RenderCancel& cancel)
{
    // A copied PNG that reads is kept as copied, so its hash (a tenth of a second for a photo's
    // tens of megabytes) is taken while the renderer reads it rather than after.
    std::future<QString> copiedHash;
    if (bytes.startsWith(kPngSignature))
        copiedHash
            = std::async(std::launch::async, [bytes] { return ClipboardParser::hash(bytes); });
    const auto kept = PictureRenderer::keep(bytes, cancel);
    if (kept) {
        const QByteArray& png = kept.value().png;
        // What is kept of a copied PNG is a prefix of the copy: the whole copy when as long.
        QString hash = copiedHash.valid() && png.size() == bytes.size()
            ? copiedHash.get()
            : ClipboardParser::hash(png);
        return { pictureClip(png, std::move(hash)), std::nullopt, false };
    }
    const PictureFailure& failure = kept.error();
    switch (failure.reason) {
    case PictureFailure::Reason::tooLarge:
        return { std::nullopt, failure.declaredSize, false };
    case PictureFailure::Reason::metadataTooLarge:
        return { std::nullopt, std::nullopt, true };
    case PictureFailure::Reason::notDecoded:
        // More memory than a picture may take (or a PNG larger than any copy) is a picture too
        // large to keep, and more time one too slow to keep; a missing renderer, a quit or a
        // cancel is no verdict on the picture.
        if (failure.failure == RenderFailure::timedOut)
            return { std::nullopt, std::nullopt, false, true };
        if (failure.failure == RenderFailure::outOfMemory
            || failure.failure == RenderFailure::malformed)
            return { std::nullopt, QSize(), false };
        return {};
    case PictureFailure::Reason::unreadable:
        break;
    }
    return {};
}

PictureOutcome parseImage(const OfferedFormats& offered, const RenderCancel& cancel)
{
    const QByteArray png = offered.data(kPngType);
    if (!png.isEmpty()) {
        // An undecodable PNG or TIFF ends the picture test: other image formats are
        // usually the same picture and are not tried.
        return pictureFrom(png, cancel);
    }
    if (const QByteArray tiff = offered.data(kTiffType); !tiff.isEmpty())
        return pictureFrom(tiff, cancel);

    // Any other picture format the renderer can decode, in the owner's order.
    for (const QString& format : offered.formats()) {
        if (!format.startsWith(QLatin1String("image/"), Qt::CaseInsensitive)
            || format.compare(kPngType, Qt::CaseInsensitive) == 0
            || format.compare(kTiffType, Qt::CaseInsensitive) == 0)
            continue; // not a picture, or already found empty
        const QByteArray data = offered.data(format);
        if (data.isEmpty())
            continue;
        PictureOutcome outcome = pictureFrom(data, cancel);
        if (outcome.clip || outcome.refused())
            return outcome;
    }
    return {};
}

ParsedClip payloadClip(ClipType type, const QByteArray& bytes, std::optional<QString> plainText,
    const QString& extension)
{
    ParsedClip clip;
    clip.type = type;
    clip.plainText = std::move(plainText);
    clip.payloadData = bytes;
    clip.payloadExtension = extension;
    clip.contentHash = ClipboardParser::hash(bytes);
    return clip;
}

} // namespace

ClipboardParser::ClipboardParser()
    : m_rtfTypes { QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
        QStringLiteral("text/richtext") }
    , m_htmlType(QStringLiteral("text/html"))
    , m_mediaExtensions(ClipItem::mediaExtensions())
{ }

std::optional<ParsedClip> ClipboardParser::parse(
    const ClipboardSource& source, const QSet<QString>& ignoredFileExtensions) const
{
    return read(source, ignoredFileExtensions).clip;
}

ClipboardReading ClipboardParser::read(const ClipboardSource& source,
    const QSet<QString>& ignoredFileExtensions, const RenderCancel& cancel) const
{
    ClipboardReading reading;
    const OfferedFormats offered(source);
    if (offered.formats().isEmpty())
        return reading;

    if (offered.data(kPasswordHintType).trimmed() == "secret") {
        reading.secret = true;
        return reading;
    }

    if (auto document = parseDocument(offered, ignoredFileExtensions, m_mediaExtensions)) {
        reading.clip = std::move(document);
        return reading;
    }

    PictureOutcome picture = parseImage(offered, cancel);
    reading.oversizedPicture = picture.tooLarge;
    reading.pictureMetadataTooLarge = picture.metadataTooLarge;
    reading.pictureTimedOut = picture.timedOut;
    if (picture.clip) {
        reading.clip = std::move(picture.clip);
        return reading;
    }

    for (const QString& type : m_rtfTypes) {
        const QByteArray rtf = offered.data(type);
        if (!rtf.isEmpty()) {
            reading.clip = payloadClip(
                ClipType::rtf, rtf, RtfTextConverter::plainText(rtf), QStringLiteral("rtf"));
            return reading;
        }
    }

    if (const QByteArray html = offered.data(m_htmlType); !html.isEmpty()) {
        reading.clip
            = payloadClip(ClipType::html, html, htmlPlainText(html), QStringLiteral("html"));
        return reading;
    }

    for (const QString& type : kTextTypes) {
        const QString text = QString::fromUtf8(offered.data(type));
        if (text.isEmpty())
            continue; // white space alone is a text clip; nothing at all is not
        ParsedClip clip;
        clip.type = ClipType::text;
        clip.plainText = text;
        clip.contentHash = hash(text.toUtf8());
        reading.clip = std::move(clip);
        return reading;
    }
    return reading;
}

QString ClipboardParser::hash(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString ClipboardParser::fileHashInput(const QString& path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return path;
    const double seconds = double(status.st_mtim.tv_sec) + double(status.st_mtim.tv_nsec) / 1e9;
    char buffer[64];
    const auto [end, error]
        = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::fixed);
    if (error != std::errc())
        return path;
    QString time = QString::fromLatin1(buffer, end - buffer);
    if (!time.contains(QLatin1Char('.')))
        time += QLatin1String(".0");
    return path + QLatin1Char('|') + time;
}

QString ClipboardParser::htmlPlainText(const QByteArray& html)
{
    return HtmlTextExtractor::plainText(HtmlTokenizer::decode(html));
}

const QSet<QString>& ClipboardParser::acceptedFileExtensions()
{
    static const QSet<QString> extensions {
        QStringLiteral("pdf"),
        QStringLiteral("doc"),
        QStringLiteral("docx"),
        QStringLiteral("pages"),
        QStringLiteral("rtf"),
        QStringLiteral("rtfd"),
        QStringLiteral("txt"),
        QStringLiteral("md"),
        QStringLiteral("xls"),
        QStringLiteral("xlsx"),
        QStringLiteral("numbers"),
        QStringLiteral("csv"),
        QStringLiteral("ppt"),
        QStringLiteral("pptx"),
        QStringLiteral("key"),
        // This desktop's office formats, beside the other office formats.
        QStringLiteral("odt"),
        QStringLiteral("ods"),
        QStringLiteral("odp"),
        QStringLiteral("jpg"),
        QStringLiteral("jpeg"),
        QStringLiteral("png"),
        QStringLiteral("gif"),
        QStringLiteral("heic"),
        QStringLiteral("webp"),
        QStringLiteral("tiff"),
        QStringLiteral("mp4"),
        QStringLiteral("mov"),
        QStringLiteral("m4v"),
        QStringLiteral("webm"),
        QStringLiteral("avi"),
        QStringLiteral("mkv"),
    };
    return extensions;
}
