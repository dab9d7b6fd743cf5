/*
 * Shows a shared parsed document read-only, recoloured to the theme's text colour. The constructor
 * reads the colour the document was last coloured with from a property, and walks the document
 * only when that colour differs from the theme's. paintEvent repeats the same check before every
 * paint, so a theme switch recolours an open view before it draws.
 */
#include "Features/Drawer/Preview/RichTextPreview.h"

#include "Features/Drawer/Preview/PreviewTextStyle.h"
#include "Utils/TechTheme.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>

RichTextPreview::RichTextPreview(std::shared_ptr<QTextDocument> document, QWidget* parent)
    : QTextEdit(parent)
    , m_document(std::move(document))
{
    setObjectName(QStringLiteral("RichTextPreview"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PreviewTextStyle::prepare(this);
    // The document is held through a shared pointer, so this margin and the recolouring reach
    // every other holder of it.
    m_document->setDocumentMargin(14);
    m_appliedColour = m_document->property(appliedColourProperty).value<QColor>();
    if (m_appliedColour != TechTheme::activePalette().text) {
        m_appliedColour = TechTheme::activePalette().text;
        applyLabelColour(*m_document, m_appliedColour);
    }
    // The document is attached only after it has been recoloured, so the view never draws it in
    // its stored colours.
    setDocument(m_document.get());
}

void RichTextPreview::applyLabelColour(QTextDocument& document, const QColor& colour)
{
    struct Fragment
    {
        int position;
        int length;
        QTextCharFormat format;
    };
    // Fragment ranges are collected first and formatted afterwards, because setCharFormat can
    // split or merge fragments and would upset an iteration still walking the block.
    QList<Fragment> fragments;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat blockFormat = block.blockFormat();
        if (blockFormat.hasProperty(QTextFormat::BackgroundBrush)
            || blockFormat.hasProperty(QTextFormat::BackgroundImageUrl)) {
            blockFormat.clearBackground();
            blockFormat.clearProperty(QTextFormat::BackgroundImageUrl);
            QTextCursor(block).setBlockFormat(blockFormat);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                fragments.append({ fragment.position(), fragment.length(), fragment.charFormat() });
        }
    }
    for (Fragment& fragment : fragments) {
        // Each fragment keeps its own format, so font, size, weight and underline survive; only
        // the foreground and the backgrounds are replaced.
        fragment.format.setForeground(colour);
        fragment.format.clearBackground();
        fragment.format.clearProperty(QTextFormat::BackgroundImageUrl);
        QTextCursor cursor(&document);
        cursor.setPosition(fragment.position);
        cursor.setPosition(fragment.position + fragment.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(fragment.format);
    }
    // Tables and the page itself are frames with backgrounds of their own.
    QList<QTextFrame*> frames { document.rootFrame() };
    // A depth-first walk with an explicit stack. It starts at the root frame, whose format carries
    // the page background, and pushes the children of each frame it visits.
    while (!frames.isEmpty()) {
        QTextFrame* frame = frames.takeLast();
        QTextFrameFormat format = frame->frameFormat();
        if (format.hasProperty(QTextFormat::BackgroundBrush)
            || format.hasProperty(QTextFormat::BackgroundImageUrl)) {
            format.clearBackground();
            format.clearProperty(QTextFormat::BackgroundImageUrl);
            frame->setFrameFormat(format);
        }
        frames.append(frame->childFrames());
    }
}

void RichTextPreview::paintEvent(QPaintEvent* event)
{
    PreviewTextStyle::sync(this);
    const QColor wanted = TechTheme::activePalette().text;
    // A colour comparison is cheap, so a paint under an unchanged theme costs no walk of the
    // document.
    if (wanted != m_appliedColour) {
        m_appliedColour = wanted;
        applyLabelColour(*m_document, wanted);
    }
    QTextEdit::paintEvent(event);
}
