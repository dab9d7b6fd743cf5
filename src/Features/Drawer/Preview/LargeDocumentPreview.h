#pragma once

#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/LargePreviewFrame.h"

#include <QUrl>

#include <optional>

class FilePreview;

// The document window's content: the file's preview, interactive (scrolling, selecting), with
// its extension upper-cased in the header.
class LargeDocumentPreview : public LargePreviewFrame
{
    Q_OBJECT

public:
    // known: what the drawer's pane read of the file, shown as its card should it be gone now.
    LargeDocumentPreview(const QUrl& url, const QString& title, QWidget* parent = nullptr,
        std::optional<FileInfoCard::Facts> known = std::nullopt);

    // "PDF" for report.pdf; empty when the name has no extension.
    static QString extensionText(const QUrl& url);

    FilePreview* filePreview() const;
};
