/*
 * Parses HTML into a document whose resource loader answers nothing and whose image names are
 * blanked after parsing. fromHtml() runs decoding, parsing, name clearing and TextDocumentBounds
 * in that order.
 */
#include "Utils/OfflineTextDocument.h"

#include "Utils/TextDocumentBounds.h"

#include <QList>
#include <QStringConverter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

OfflineTextDocument::OfflineTextDocument(QObject* parent)
    : QTextDocument(parent)
{
    // No undo history, so neither the parse nor the format changes below record steps.
    setUndoRedoEnabled(false);
}

std::unique_ptr<OfflineTextDocument> OfflineTextDocument::fromHtml(const QByteArray& html)
{
    auto document = std::make_unique<OfflineTextDocument>();
    auto decoder = QStringDecoder::decoderForHtml(html);
    // decoderForHtml looks at a byte-order mark or a declared charset. When that gives no valid
    // decoder, the bytes are read as UTF-8.
    const QString text
        = decoder.isValid() ? QString(decoder.decode(html)) : QString::fromUtf8(html);
    document->setHtml(text);
    dropImageReferences(*document);
    TextDocumentBounds::apply(*document);
    return document;
}

void OfflineTextDocument::dropImageReferences(QTextDocument& document)
{
    // Collected first: changing a fragment's format while walking the block would disturb the
    // walk.
    struct Image
    {
        int position;
        int length;
        QTextImageFormat format;
    };
    QList<Image> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isImageFormat())
                images.append({ fragment.position(), fragment.length(),
                    fragment.charFormat().toImageFormat() });
        }
    }
    for (Image& image : images) {
        // Only the name goes; the rest of the image format, such as a width or height, is kept.
        // Changing the format leaves the text as it is, so the collected positions stay valid.
        image.format.setName(QString());
        QTextCursor cursor(&document);
        cursor.setPosition(image.position);
        cursor.setPosition(image.position + image.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(image.format);
    }
}

QVariant OfflineTextDocument::loadResource(int, const QUrl&)
{
    return {};
}
