#pragma once

#include "Features/Drawer/Preview/LargePreviewFrame.h"

#include <QUrl>

class FilePreview;

// The document window's content: the file's preview, interactive (scrolling, selecting), with
// its extension upper-cased in the header.
class LargeDocumentPreview : public LargePreviewFrame
{
    Q_OBJECT

public:
    LargeDocumentPreview(const QUrl& url, const QString& title, QWidget* parent = nullptr);

    // "PDF" for report.pdf; empty when the name has no extension.
    static QString extensionText(const QUrl& url);

    FilePreview* filePreview() const;
};
