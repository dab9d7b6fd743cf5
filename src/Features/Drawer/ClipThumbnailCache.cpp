/*
 * Holds small row thumbnails keyed by clip id and file path. The first request for a key starts a
 * decode on the thread pool and records the key as pending, so later requests wait instead of
 * starting again. The finished handler runs on the GUI thread: it moves the result into a bounded
 * QCache and emits thumbnailReady. revalidate snapshots the file stamps of the held pictures,
 * compares them off the GUI thread, and then drops pictures whose files changed. A call made
 * during a check queues one more pass.
 */
#include "Features/Drawer/ClipThumbnailCache.h"

#include "Render/PictureRenderer.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent>

namespace {

QString keyFor(const QString& clipId, const QString& path)
{
    // pathOf returns everything after the first newline, so a path that holds newlines still comes
    // back whole.
    return clipId + QLatin1Char('\n') + path;
}

QString clipIdOf(const QString& key)
{
    return key.section(QLatin1Char('\n'), 0, 0);
}

QString pathOf(const QString& key)
{
    return key.section(QLatin1Char('\n'), 1);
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
    // Decoded by the renderer; this runs on a pool thread, which may wait for it.
    PictureRenderer::Options options;
    options.scaledTo = size;
    options.scaleMode = Qt::KeepAspectRatioByExpanding;
    const auto decoded = PictureRenderer::decodeFile(path, options);
    // A failed decode becomes a null image. It is cached like any other and is read again only
    // after eviction or a stamp change.
    return decoded ? decoded.value().image : QImage();
}

ClipThumbnailCache::FileStamp ClipThumbnailCache::stampOf(const QString& path)
{
    const QFileInfo info(path);
    // A missing file gives the default stamp: exists false, size -1 and a null time.
    if (!info.exists()) {
        return {};
    }
    return { true, info.size(), info.lastModified() };
}

std::optional<QImage> ClipThumbnailCache::thumbnail(const QString& clipId, const QString& path)
{
    const QString key = keyFor(clipId, path);
    if (const Entry* cached = m_images.object(key)) {
        return cached->image;
    }
    // A decode for this key is already under way: no second job is started.
    if (m_pending.contains(key)) {
        return std::nullopt;
    }
    m_pending.insert(key, clipId);
    auto* watcher = new QFutureWatcher<Entry>(this);
    // take runs before insert, so a repaint triggered by the signal finds the picture in the
    // cache. The cache owns the new Entry.
    connect(watcher, &QFutureWatcher<Entry>::finished, this, [this, watcher, key] {
        const QString id = m_pending.take(key);
        m_images.insert(key, new Entry(watcher->result()));
        watcher->deleteLater();
        Q_EMIT thumbnailReady(id);
    });
    // The stamp is taken before the read, so a file rewritten meanwhile is read again later.
    watcher->setFuture(QtConcurrent::run([path, size = m_targetSize] {
        const FileStamp stamp = stampOf(path);
        return Entry { decode(path, size), stamp };
    }));
    return std::nullopt;
}

void ClipThumbnailCache::revalidate()
{
    // A call made during a check only sets a flag; however many arrive, one extra pass follows.
    if (m_revalidating) {
        m_revalidateAgain = true;
        return;
    }
    QList<std::pair<QString, FileStamp>> held;
    const QList<QString> keys = m_images.keys();
    held.reserve(keys.size());
    for (const QString& key : keys) {
        // The stamps are copied here on the GUI thread, so the pool job never touches the cache.
        held.append({ key, m_images.object(key)->stamp });
    }
    // With nothing held, no job starts and m_revalidating stays false.
    if (held.isEmpty()) {
        return;
    }
    m_revalidating = true;
    auto* watcher = new QFutureWatcher<QList<std::pair<QString, FileStamp>>>(this);
    connect(watcher, &QFutureWatcher<QList<std::pair<QString, FileStamp>>>::finished, this,
        [this, watcher] {
            m_revalidating = false;
            for (const auto& [key, stamp] : watcher->result()) {
                // Only the picture that was checked: one read since then stays.
                const Entry* entry = m_images.object(key);
                // An entry that was evicted, or replaced by a newer read with another stamp, is
                // left alone.
                if (entry && entry->stamp == stamp) {
                    m_images.remove(key);
                    // The clip's row repaints, misses the cache and requests a new decode.
                    Q_EMIT thumbnailReady(clipIdOf(key));
                }
            }
            watcher->deleteLater();
            if (m_revalidateAgain) {
                m_revalidateAgain = false;
                revalidate();
            }
        });
    watcher->setFuture(QtConcurrent::run([held] {
        QList<std::pair<QString, FileStamp>> stale;
        for (const auto& [key, stamp] : held) {
            // Any difference in existence, size or modification time marks the picture stale.
            if (stampOf(pathOf(key)) != stamp) {
                stale.append({ key, stamp });
            }
        }
        return stale;
    }));
}
