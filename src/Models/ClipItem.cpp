/*
 * Derives the values a clipboard history entry needs beyond its stored fields: fresh ids,
 * timestamps in the double-seconds form the database keeps, file extension sets and one-line
 * labels. `documentURL` is the starting point for the file checks and most of `title`, so only
 * document and media clips that carry a path in `plainText` count as files. The one storage read
 * is `pngSize`, which `title` uses to get a pasted picture's dimensions from its payload header
 * without decoding the image.
 */
#include "Models/ClipItem.h"

#include <QFile>
#include <QFileInfo>
#include <QHashFunctions>
#include <QSize>
#include <QUuid>
#include <QtEndian>

#include <chrono>

namespace {

// The size a PNG file's header declares, or an invalid size when it is no PNG.
QSize pngSize(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The PNG signature takes 8 bytes, the IHDR chunk length and type the next 8, then width and
    // height 4 bytes each, so 24 bytes reach the end of the height.
    const QByteArray head = file.read(24);
    if (head.size() < 24 || !head.startsWith("\x89PNG\r\n\x1a\n") || head.mid(12, 4) != "IHDR")
        return {};
    const auto* data = reinterpret_cast<const uchar*>(head.constData());
    const quint32 width = qFromBigEndian<quint32>(data + 16);
    const quint32 height = qFromBigEndian<quint32>(data + 20);
    // Zero is no valid PNG dimension, and values above the int maximum would overflow the int
    // conversion QSize needs.
    if (width == 0 || height == 0 || width > 0x7fffffffu || height > 0x7fffffffu)
        return {};
    return QSize(int(width), int(height));
}

} // namespace

QString ClipItem::newId()
{
    // QUuid's text is lower case, so it is upper-cased to match the canonical form stored in `id`.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

double ClipItem::now()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Example: 1.5 seconds past the epoch is 1500000 microseconds, which gives 1.5.
    return static_cast<double>(micros) / 1e6;
}

double ClipItem::secondsSince1970(const QDateTime& dateTime)
{
    return static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime ClipItem::createdAtDateTime() const
{
    // The conversion truncates toward zero to whole milliseconds: 12.3456 becomes 12345 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(createdAt * 1000.0));
}

const QSet<QString>& ClipItem::imageExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("heic"),
        QStringLiteral("webp"), QStringLiteral("tiff") };
    return extensions;
}

const QSet<QString>& ClipItem::videoExtensions()
{
    static const QSet<QString> extensions { QStringLiteral("mp4"), QStringLiteral("mov"),
        QStringLiteral("m4v"), QStringLiteral("webm"), QStringLiteral("avi"),
        QStringLiteral("mkv") };
    return extensions;
}

const QSet<QString>& ClipItem::mediaExtensions()
{
    // Built once from the two sets on first call; later calls return the same set.
    static const QSet<QString> extensions = imageExtensions() | videoExtensions();
    return extensions;
}

QString ClipItem::pathExtension(const QString& path)
{
    // Only the last path component is searched, so "folder.d/README" has no extension.
    // "archive.tar.gz" gives "gz", ".bashrc" gives "bashrc", and a trailing slash gives empty.
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString ClipItem::kindDisplayName() const
{
    const QString name = displayName(type);
    // Example: a text clip saved from an action's result reads "Pro Text".
    return origin == ClipOrigin::proDerived ? QStringLiteral("Pro ") + name : name;
}

std::optional<QUrl> ClipItem::documentURL() const
{
    if ((type != ClipType::document && type != ClipType::media) || !plainText) {
        return std::nullopt;
    }
    return QUrl::fromLocalFile(*plainText);
}

bool ClipItem::isImageFile() const
{
    const auto url = documentURL();
    // The extension is lower-cased before the lookup, so "PHOTO.JPG" counts as an image.
    return url && imageExtensions().contains(pathExtension(url->path()).toLower());
}

bool ClipItem::isVideoFile() const
{
    const auto url = documentURL();
    return url && videoExtensions().contains(pathExtension(url->path()).toLower());
}

QString ClipItem::title() const
{
    const auto url = documentURL();
    if (type == ClipType::media) {
        if (url) {
            return url->fileName();
        }
        if (payloadPath) {
            // A picture's payload is a PNG: its header holds the size, and nothing is decoded.
            const QSize size = pngSize(*payloadPath);
            if (size.isValid() && !size.isEmpty()) {
                // Example: a 640 by 480 payload gives "Image 640×480".
                return QStringLiteral("Image %1\u00D7%2").arg(size.width()).arg(size.height());
            }
        }
        return QStringLiteral("Media clip");
    }
    if (type == ClipType::document && url) {
        return url->fileName();
    }
    const QString trimmed = plainText ? plainText->trimmed() : QString();
    return trimmed.isEmpty() ? displayName(type) : trimmed;
}

size_t qHash(const ClipItem& item, size_t seed) noexcept
{
    QtPrivate::QHashCombine combine;
    const auto optionalHash = [](const std::optional<QString>& value) -> size_t {
        // A present value is shifted by one so that it cannot hash like an absent value (0) unless
        // its hash is the largest size_t.
        return value ? qHash(*value) + 1 : 0;
    };
    seed = combine(seed, item.id);
    seed = combine(seed, item.createdAt);
    seed = combine(seed, static_cast<int>(item.type));
    seed = combine(seed, optionalHash(item.plainText));
    seed = combine(seed, optionalHash(item.payloadPath));
    seed = combine(seed, optionalHash(item.sourceApp));
    seed = combine(seed, item.isPinned);
    seed = combine(seed, item.contentHash);
    seed = combine(seed, static_cast<int>(item.origin));
    seed = combine(seed, optionalHash(item.derivedFromClipID));
    return seed;
}
