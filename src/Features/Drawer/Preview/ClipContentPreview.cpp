/*
 * Builds one clip's view inside a stacked layout. The constructor asks choose() which view fits:
 * text goes straight to the editor, while rich text and images are read on a worker through
 * PreviewWork::run and shown when the result comes back. Every path ends in showContent(), which
 * records what is shown, makes it current and emits ready(). setClip() and revalidate() reach into
 * the shown widget only for the editor and file cases.
 */
#include "Features/Drawer/Preview/ClipContentPreview.h"

#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/FittedImage.h"
#include "Features/Drawer/Preview/ImagePreviewButton.h"
#include "Features/Drawer/Preview/PlainTextPreview.h"
#include "Features/Drawer/Preview/PreviewPlaceholder.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Features/Drawer/Preview/RichTextPreview.h"
#include "Render/RichTextDocument.h"
#include "Render/RichTextRenderer.h"
#include "Utils/TechTheme.h"

#include <QFile>
#include <QStackedLayout>
#include <QTextDocument>

namespace {

// The pane's text width at the drawer's default width, a hint for the flattening.
constexpr int kWidthHint = 388;

// Reads a rich payload and has the renderer flatten it; the document built from the checked,
// flattened form, or null when any step fails or the text is blank.
std::shared_ptr<QTextDocument> readRichDocument(
    const QString& path, bool html, QColor label, const RenderCancel& cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A read error after opening gives no document, rather than flattening whatever bytes came
    // back.
    if (file.error() != QFileDevice::NoError)
        return {};
    const auto flattened = RichTextRenderer::flatten(
        html ? RichTextRequest::Kind::html : RichTextRequest::Kind::rtf, bytes, kWidthHint, cancel);
    // A failed flattening, and a document whose plain text is only whitespace, both give null, so
    // the caller falls back to the clip's plain text.
    if (!flattened || flattened.value().plainText().trimmed().isEmpty())
        return {};
    std::unique_ptr<QTextDocument> document = RichTextDocument::build(flattened.value(), label);
    // Stores the colour the document was built with on the document itself, under the rich-text
    // preview's property name.
    document->setProperty(RichTextPreview::appliedColourProperty, label);
    // Turned into the shared pointer that the result callback receives.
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
    // The choice is made once, here. A rich-text or image view stays pending until its worker
    // result calls showContent().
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
    case Choice::file: {
        // choose() picks file only when documentURL() is set, so this dereference has a value.
        auto* file = new ClickableFilePreview(*clip.documentURL(), clip.title(), this);
        connect(file->filePreview(), &FilePreview::changed, this, &ClipContentPreview::fileChanged);
        showContent(Shown::file, file);
        break;
    }
    case Choice::noDocumentURL:
        showContent(
            Shown::placeholder, PreviewPlaceholder::unavailable(documentURLUnavailable(), this));
        break;
    }
}

// Decides from the type and whether a document URL exists, without reading the payload. Media with
// a URL is previewed as a file, and without one as an image. A document without one gets the
// placeholder. A type value not listed falls through to the editor.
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

// Only the editor takes the new clip in place. For the other kinds only m_clip changes, and the
// shown widget keeps what it was built from.
void ClipContentPreview::setClip(const ClipItem& clip)
{
    m_clip = clip;
    if (m_shown == Shown::editor)
        static_cast<EditableTextPreview*>(m_content)->setClip(clip);
}

// Only a file preview has anything to recheck; the other kinds ignore the call.
void ClipContentPreview::revalidate()
{
    if (m_shown == Shown::file)
        static_cast<ClickableFilePreview*>(m_content)->filePreview()->revalidate();
}

void ClipContentPreview::loadRichText(bool html)
{
    // With no payload file, the fallback is immediate: the clip's plain text, or the unavailable
    // message when it has none.
    if (!m_clip.payloadPath) {
        showPlainFallback(html ? htmlUnavailable() : richTextUnavailable());
        return;
    }
    const QString path = *m_clip.payloadPath;
    const QColor label = TechTheme::activePalette().text;
    // A preview replaced (the selection moved on) has its document's flattening stopped.
    RenderCancel cancel;
    cancel.cancelWhenDestroyed(this);
    PreviewWork::run(
        this, [path, html, label, cancel] { return readRichDocument(path, html, label, cancel); },
        [this, html](const std::shared_ptr<QTextDocument>& document) {
            // Null covers every failure in readRichDocument, so the fallback is the same one used
            // when the payload is missing.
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
    // Pixels at the size the pane can draw them: the pane is never larger than its window, and a
    // 4K picture's full pixels would cost the pipe and the scaling ten times over. The picture
    // window decodes its own.
    const QSize box = window()->size() * window()->devicePixelRatioF();
    // Only copies go to the worker: path, box and cancel. For example, an 800x600 window at ratio
    // 2 asks for a picture fitted to 1600x1200.
    PreviewWork::run(
        this, [path, box, cancel] { return FittedImage::read(path, box, cancel); },
        [this, path](const QImage& image) {
            // A null image gives the same placeholder as a missing payload.
            if (image.isNull())
                showContent(
                    Shown::placeholder, PreviewPlaceholder::unavailable(mediaUnavailable(), this));
            else
                showContent(
                    Shown::image, new ImagePreviewButton(image, m_clip.title(), path, this));
        });
}

// The clip's own plain text is preferred; the message shows only when the clip has none.
void ClipContentPreview::showPlainFallback(const QString& unavailableText)
{
    showContent(
        Shown::plainText, new PlainTextPreview(m_clip.plainText.value_or(unavailableText), this));
}

// Each call adds a widget to the stack. Each path in this class calls it once per preview.
void ClipContentPreview::showContent(Shown shown, QWidget* content)
{
    m_shown = shown;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    Q_EMIT ready();
}
