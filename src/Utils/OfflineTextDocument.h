#pragma once

#include <QByteArray>
#include <QTextDocument>

#include <memory>

// A text document for HTML that came from the clipboard: it loads nothing from anywhere. Style
// sheets, images and every other resource the markup names are refused, and the pictures'
// names are cleared after parsing, because the toolkit's image handler would otherwise read a
// named path straight from disk when the resource comes back empty. A copied web page can
// therefore neither reach the network nor read a local file through the preview.
class OfflineTextDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit OfflineTextDocument(QObject* parent = nullptr);

    // The HTML bytes (UTF-8 unless the markup declares another encoding) as a new document
    // without a parent, held to TextDocumentBounds. Safe to call off the GUI thread.
    static std::unique_ptr<OfflineTextDocument> fromHtml(const QByteArray& html);

    // Clears the names of every picture in document, so nothing is ever looked up for them.
    static void dropImageReferences(QTextDocument& document);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
