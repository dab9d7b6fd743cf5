#include "Features/Drawer/ClipThumbnailCache.h"

#include "Utils/BoundedImageReader.h"

#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

QString keyFor(const QString& clipId, const QString& path)
{
    return clipId + QLatin1Char('\n') + path;
}

} // namespace

ClipThumbnailCache::ClipThumbnailCache(QSize targetSize, QObject* parent)
    : QObject(parent)
    , m_targetSize(targetSize)
    , m_images(600)
{ }

ClipThumbnailCache::~ClipThumbnailCache() = default;

QImage ClipThumbnailCache::decode(const QString& path, QSize size)
{
    // Scaled once here, off the GUI thread, so the cache holds small pictures only.
    BoundedImageReader::Options options;
    options.scaledTo = size;
    options.scaleMode = Qt::KeepAspectRatioByExpanding;
    return BoundedImageReader::decodeFile(path, options).valueOr(QImage());
}

std::optional<QImage> ClipThumbnailCache::thumbnail(const QString& clipId, const QString& path)
{
    const QString key = keyFor(clipId, path);
    if (const QImage* cached = m_images.object(key)) {
        return *cached;
    }
    if (m_pending.contains(key)) {
        return std::nullopt;
    }
    m_pending.insert(key, clipId);
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key] {
        const QString id = m_pending.take(key);
        m_images.insert(key, new QImage(watcher->result()));
        watcher->deleteLater();
        Q_EMIT thumbnailReady(id);
    });
    watcher->setFuture(QtConcurrent::run(&ClipThumbnailCache::decode, path, m_targetSize));
    return std::nullopt;
}
