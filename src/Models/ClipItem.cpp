#include "Models/ClipItem.h"

#include <QFileInfo>
#include <QHashFunctions>
#include <QImageReader>
#include <QUuid>

#include <chrono>

QString ClipItem::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

double ClipItem::now()
{
    using namespace std::chrono;
    const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return static_cast<double>(micros) / 1e6;
}

double ClipItem::secondsSince1970(const QDateTime& dateTime)
{
    return static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0;
}

QDateTime ClipItem::createdAtDateTime() const
{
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
    static const QSet<QString> extensions = imageExtensions() | videoExtensions();
    return extensions;
}

QString ClipItem::pathExtension(const QString& path)
{
    const QString name = path.section(QLatin1Char('/'), -1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString ClipItem::kindDisplayName() const
{
    const QString name = displayName(type);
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
            // The header is enough for the size; decode only when the format cannot tell.
            QImageReader reader(*payloadPath);
            QSize size = reader.size();
            if (!size.isValid()) {
                size = reader.read().size();
            }
            if (size.isValid() && !size.isEmpty()) {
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
