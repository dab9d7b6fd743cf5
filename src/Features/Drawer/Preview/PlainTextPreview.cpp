/*
 * Builds a read-only text view that can be selected by mouse and keyboard, takes its look from
 * PreviewTextStyle, and shows a placeholder line, the whole text, or the text's head followed by a
 * note.
 */
#include "Features/Drawer/Preview/PlainTextPreview.h"

#include "Features/Drawer/Preview/PreviewTextStyle.h"
#include "Features/Drawer/Preview/TextHead.h"
#include "Utils/TechTheme.h"

PlainTextPreview::PlainTextPreview(const QString& text, QWidget* parent)
    : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("PlainTextPreview"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(TechTheme::systemFont(14));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    document()->setDocumentMargin(16);
    PreviewTextStyle::prepare(this);
    showText(text);
}

void PlainTextPreview::showText(const QString& text)
{
    setPlainText(shownText(text));
}

QString PlainTextPreview::shownText(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Empty text clip");
    const qsizetype head = TextHead::length(text);
    // A head as long as the text means nothing was cut, so no note is added.
    if (head == text.size())
        return text;
    // Read-only: the note can stand in the text itself, after a blank line.
    return text.left(head) + QStringLiteral("\n\n") + TextHead::note(head, text.size());
}

void PlainTextPreview::paintEvent(QPaintEvent* event)
{
    // Runs before every paint; sync returns at once when the colours already match, so a theme
    // change appears on the next paint.
    PreviewTextStyle::sync(this);
    QPlainTextEdit::paintEvent(event);
}
