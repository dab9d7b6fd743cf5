/*
 * Puts a FilePreview of the URL's local file into a LargePreviewFrame whose header fact is the
 * upper-cased extension; the frame reparents the preview as its body, and filePreview() casts that
 * body back.
 */
#include "Features/Drawer/Preview/LargeDocumentPreview.h"

#include "Features/Drawer/Preview/FilePreview.h"
#include "Models/ClipItem.h"

LargeDocumentPreview::LargeDocumentPreview(const QUrl& url, const QString& title, QWidget* parent,
    std::optional<FileInfoCard::Facts> known)
    : LargePreviewFrame(title, extensionText(url),
        new FilePreview(url.toLocalFile(), true, nullptr, std::move(known)), parent)
{
    setObjectName(QStringLiteral("LargeDocumentPreview"));
}

QString LargeDocumentPreview::extensionText(const QUrl& url)
{
    return ClipItem::pathExtension(url.path()).toUpper();
}

FilePreview* LargeDocumentPreview::filePreview() const
{
    return static_cast<FilePreview*>(body());
}
