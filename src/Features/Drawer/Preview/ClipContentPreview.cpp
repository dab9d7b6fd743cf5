#include "Features/Drawer/Preview/ClipContentPreview.h"

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/FittedImage.h"
#include "Features/Drawer/Preview/ImagePreviewButton.h"
#include "Features/Drawer/Preview/PlainTextPreview.h"
#include "Features/Drawer/Preview/PreviewPlaceholder.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/RichTextPreview.h"
#include "Render/PictureRenderer.h"
#include "Utils/OfflineTextDocument.h"
#include "Utils/RtfDocumentReader.h"
#include "Utils/TechTheme.h"

#include <QFile>
#include <QStackedLayout>
#include <QTextDocument>

namespace {

// Reads and parses a rich payload; null when any step fails or the text is blank.
std::shared_ptr<QTextDocument> readRichDocument(const QString& path, bool html, QColor label)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    std::unique_ptr<QTextDocument> document;
    if (html)
        document = OfflineTextDocument::fromHtml(bytes);
    else
        document = RtfDocumentReader::read(bytes, [](const QByteArray& picture, QSize box) {
            PictureRenderer::Options options;
            options.scaledTo = box;
            const auto decoded = PictureRenderer::decode(picture, options);
            return decoded ? decoded.value().image : QImage();
        });
    if (!document || document->toPlainText().trimmed().isEmpty())
        return {};
    RichTextPreview::applyLabelColour(*document, label);
    document->setProperty(RichTextPreview::appliedColourProperty, label);
    return PreviewWork::handOver(std::move(document));
}

} // namespace

ClipContentPreview::ClipContentPreview(
    const ClipItem& clip, EditableTextPreview::SaveAction onSave, QWidget* parent)
    : QWidget(parent)
    , m_clip(clip)
{
    setObjectName(QStringLiteral("ClipContentPreview"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    switch (choose(clip)) {
    case Choice::editor:
        showContent(Shown::editor, new EditableTextPreview(clip, std::move(onSave), this));
        break;
    case Choice::rtf:
        loadRichText(false);
        break;
    case Choice::html:
        loadRichText(true);
        break;
    case Choice::image:
        loadImage();
        break;
    case Choice::file:
        showContent(Shown::file, new ClickableFilePreview(*clip.documentURL(), clip.title(), this));
        break;
    case Choice::noDocumentURL:
        showContent(
            Shown::placeholder, PreviewPlaceholder::unavailable(documentURLUnavailable(), this));
        break;
    }
}

ClipContentPreview::Choice ClipContentPreview::choose(const ClipItem& clip)
{
    switch (clip.type) {
    case ClipType::text:
        return Choice::editor;
    case ClipType::rtf:
        return Choice::rtf;
    case ClipType::html:
        return Choice::html;
    case ClipType::media:
        return clip.documentURL() ? Choice::file : Choice::image;
    case ClipType::document:
        return clip.documentURL() ? Choice::file : Choice::noDocumentURL;
    }
    return Choice::editor;
}

void ClipContentPreview::setClip(const ClipItem& clip)
{
    m_clip = clip;
    if (m_shown == Shown::editor)
        static_cast<EditableTextPreview*>(m_content)->setClip(clip);
}

void ClipContentPreview::loadRichText(bool html)
{
    if (!m_clip.payloadPath) {
        showPlainFallback(html ? htmlUnavailable() : richTextUnavailable());
        return;
    }
    const QString path = *m_clip.payloadPath;
    const QColor label = TechTheme::activePalette().text;
    PreviewWork::run(
        this, [path, html, label] { return readRichDocument(path, html, label); },
        [this, html](const std::shared_ptr<QTextDocument>& document) {
            if (document)
                showContent(Shown::richText, new RichTextPreview(document, this));
            else
                showPlainFallback(html ? htmlUnavailable() : richTextUnavailable());
        });
}

void ClipContentPreview::loadImage()
{
    if (!m_clip.payloadPath) {
        showContent(Shown::placeholder, PreviewPlaceholder::unavailable(mediaUnavailable(), this));
        return;
    }
    const QString path = *m_clip.payloadPath;
    // A preview replaced (the selection moved on) stops its picture's decode.
    RenderCancel cancel;
    cancel.cancelWhenDestroyed(this);
    PreviewWork::run(
        this, [path, cancel] { return FittedImage::read(path, {}, cancel); },
        [this](const QImage& image) {
            if (image.isNull())
                showContent(
                    Shown::placeholder, PreviewPlaceholder::unavailable(mediaUnavailable(), this));
            else
                showContent(Shown::image, new ImagePreviewButton(image, m_clip.title(), this));
        });
}

void ClipContentPreview::showPlainFallback(const QString& unavailableText)
{
    showContent(
        Shown::plainText, new PlainTextPreview(m_clip.plainText.value_or(unavailableText), this));
}

void ClipContentPreview::showContent(Shown shown, QWidget* content)
{
    m_shown = shown;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    Q_EMIT ready();
}
