#include "Features/Drawer/Preview/PlainTextPreview.h"

#include "Features/Drawer/Preview/PreviewTextStyle.h"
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
    setPlainText(shownText(text));
}

QString PlainTextPreview::shownText(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("Empty text clip") : text;
}

void PlainTextPreview::paintEvent(QPaintEvent* event)
{
    PreviewTextStyle::sync(this);
    QPlainTextEdit::paintEvent(event);
}
