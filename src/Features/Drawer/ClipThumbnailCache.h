#pragma once

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>

#include <optional>

// Row thumbnails, decoded once per clip and file off the GUI thread at about the size they are
// shown, and kept in a bounded cache. A paint never decodes: it gets the picture when it is
// ready and nothing while it is still being read.
class ClipThumbnailCache : public QObject
{
    Q_OBJECT

public:
    explicit ClipThumbnailCache(QSize targetSize, QObject* parent = nullptr);
    ~ClipThumbnailCache() override;

    // The picture for the clip's file: a null image when the file does not load as one, nothing
    // while it is being decoded (the first call starts that).
    std::optional<QImage> thumbnail(const QString& clipId, const QString& path);

    // Decodes path so that the result covers size (cropping is the painter's), never larger
    // than the file's own size. A null image when the file is not a readable picture.
    static QImage decode(const QString& path, QSize size);

    int pendingCount() const { return static_cast<int>(m_pending.size()); }

    // Checks, off the GUI thread, that the files of the pictures held are still the ones they
    // were decoded from; a picture whose file is gone or was replaced is dropped and its clip
    // announced through thumbnailReady, so its row paints again and asks anew.
    void revalidate();
    bool isRevalidating() const { return m_revalidating; }

Q_SIGNALS:
    void thumbnailReady(const QString& clipId);

public:
    // What a file looked like when it was read: enough to tell it was removed or rewritten.
    struct FileStamp
    {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& path);

private:
    struct Entry
    {
        QImage image;
        FileStamp stamp;
    };

    QSize m_targetSize;
    QCache<QString, Entry> m_images;
    QHash<QString, QString> m_pending; // key -> clip id
    bool m_revalidating = false;
    bool m_revalidateAgain = false;
};
