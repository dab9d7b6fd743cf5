/*
 * Draws a symbol, a title and a word-wrapped description as one block, centred vertically, in
 * colours taken from the active palette at each paint.
 */
#include "Features/Drawer/Preview/PreviewPlaceholder.h"

#include "Utils/TechTheme.h"

#include <QPainter>

PreviewPlaceholder::PreviewPlaceholder(
    const QString& symbolName, const QString& title, const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbolName)
    , m_title(title)
    , m_description(description)
{
    setObjectName(QStringLiteral("PreviewPlaceholder"));
}

// The widget is made with new; with no parent, the caller owns it.
PreviewPlaceholder* PreviewPlaceholder::unavailable(const QString& description, QWidget* parent)
{
    return new PreviewPlaceholder(
        QStringLiteral("eye.slash"), QStringLiteral("Preview unavailable"), description, parent);
}

QSize PreviewPlaceholder::minimumSizeHint() const
{
    return { 120, 90 };
}

void PreviewPlaceholder::paintEvent(QPaintEvent*)
{
    const ThemePalette p = TechTheme::activePalette();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = TechTheme::systemFont(15, QFont::DemiBold);
    const QFont bodyFont = TechTheme::systemFont(12);
    const int symbolSize = 30;
    const int titleHeight = QFontMetrics(titleFont).height();
    const QRect body = rect().adjusted(16, 0, -16, 0);
    // The description is measured wrapped to the width inside the 16-pixel side insets, so a long
    // description makes the block taller.
    const int bodyHeight
        = QFontMetrics(bodyFont)
              .boundingRect(body, Qt::AlignHCenter | Qt::TextWordWrap, m_description)
              .height();
    // Example: a 20-pixel title and a 15-pixel description give 30 + 10 + 20 + 6 + 15 = 81. In a
    // 90-pixel-high widget the block then starts at y = 4.
    const int total = symbolSize + 10 + titleHeight + 6 + bodyHeight;
    // A block taller than the widget gives a negative y, so it overflows equally at the top and
    // the bottom.
    int y = (height() - total) / 2;
    // The symbol is centred across the full width, not the inset body.
    TechTheme::paintSymbol(
        painter, m_symbol, QRectF(0, y, width(), symbolSize), symbolSize, p.muted, QFont::Medium);
    y += symbolSize + 10;
    painter.setFont(titleFont);
    painter.setPen(p.text);
    painter.drawText(QRect(body.left(), y, body.width(), titleHeight), Qt::AlignHCenter, m_title);
    y += titleHeight + 6;
    painter.setFont(bodyFont);
    painter.setPen(p.muted);
    painter.drawText(QRect(body.left(), y, body.width(), bodyHeight),
        Qt::AlignHCenter | Qt::TextWordWrap, m_description);
}
