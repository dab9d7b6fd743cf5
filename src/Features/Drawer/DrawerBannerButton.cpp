/*
 * Paints the monitor's message as a clickable card with a status symbol on the left, up to
 * maximumLines wrapped lines of text and a copy symbol on the right. Line breaking happens only in
 * visibleLines, which heightForWidth uses to size the card and paintEvent uses to draw it, so the
 * height given to the layout always matches the lines painted. Both of them get the width of the
 * text column from textWidthFor, which takes the fixed padding, symbols and gaps off the widget's
 * width.
 */
#include "Features/Drawer/DrawerBannerButton.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechCard.h"
#include "Utils/TechCardShadow.h"
#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QTextLayout>

namespace {

// These distances are shared by textWidthFor and paintEvent; changing one moves the text column
// for both measuring and drawing.
constexpr int paddingX = 12;
constexpr int paddingY = 9;
constexpr int spacing = 10;
constexpr int bannerSymbolSize = 13;
constexpr int copySize = 10;
constexpr qreal cornerRadius = 7;

QFont textFont()
{
    return TechTheme::systemFont(12, QFont::Medium);
}

} // namespace

DrawerBannerButton::DrawerBannerButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("DrawerBanner"));
    setToolTip(QStringLiteral("Click to view and copy full message"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::track(this);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The shadow gets the card's shape through a callback to cardRect rather than from a fixed
    // rectangle.
    TechCardShadow::cast(this, true, cornerRadius, [this] { return cardRect(); });
}

QRectF DrawerBannerButton::cardRect() const
{
    // The half-pixel inset puts a one-pixel outline on pixel centres inside the widget.
    return QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
}

void DrawerBannerButton::setFailure(bool failure)
{
    // Repaints only when the state really changes.
    if (m_failure != failure) {
        m_failure = failure;
        update();
    }
}

QString DrawerBannerButton::symbolFor(const QString& message, bool failure)
{
    if (failure) {
        return QStringLiteral("exclamationmark.triangle");
    }
    // Both sides are lowered with the default locale, so the match ignores case: "Translated text
    // copied" contains "translate" and gets the bubble symbol.
    const QLocale locale;
    return locale.toLower(message).contains(locale.toLower(QStringLiteral("translate")))
        ? QStringLiteral("character.bubble")
        : QStringLiteral("checkmark.circle");
}

qreal DrawerBannerButton::textWidthFor(int width) const
{
    // Takes off both paddings, both symbols and the two gaps; a 300-pixel banner leaves 300 - 24 -
    // 13 - 10 - 20 = 233. Below about 99 pixels the result would drop under 20, so 20 is used
    // instead.
    return std::max(20, width - 2 * paddingX - bannerSymbolSize - copySize - 2 * spacing);
}

QStringList DrawerBannerButton::visibleLines(qreal textWidth) const
{
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    QStringList lines;
    // Line breaks of the message count as breaks; the layout wraps each paragraph.
    const QStringList paragraphs = text().split(QLatin1Char('\n'));
    // Stops once maximumLines lines are collected; any later paragraph is never laid out.
    for (int p = 0; p < paragraphs.size() && lines.size() < maximumLines; ++p) {
        QTextLayout layout(paragraphs.at(p), font);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(textWidth);
            // A line is created before the count is checked, so a paragraph that runs past the
            // limit simply stops here, and endLayout still closes the layout.
            if (lines.size() == maximumLines) {
                break;
            }
            lines << paragraphs.at(p).mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    // Whatever lies beyond the last shown line is marked by an ellipsis on it.
    const QString shown = lines.join(QString());
    // The shown lines carry no newlines, so they are compared with the text stripped of them. For
    // example, five one-word paragraphs yield three lines; the joined three words are shorter than
    // the five, so the last line gets an ellipsis.
    const QString all = QString(text()).remove(QLatin1Char('\n'));
    if (!lines.isEmpty() && shown.size() < all.size()) {
        // Appends " …" and then elides to the column width, so a last line that is already full
        // loses its end to the ellipsis instead.
        lines.last() = metrics.elidedText(
            lines.last().trimmed() + QStringLiteral(" …"), Qt::ElideRight, textWidth);
        // Makes sure the marker is there, whatever elidedText returns.
        if (!lines.last().endsWith(QStringLiteral("…"))) {
            lines.last() += QStringLiteral("…");
        }
    }
    return lines;
}

int DrawerBannerButton::heightForWidth(int width) const
{
    const QFontMetricsF metrics(textFont());
    // Counts at least one line, so an empty message still gets a one-line card. With a line
    // spacing of 15 and two lines: ceil(18 + 30) = 48.
    const auto lines = std::max<qsizetype>(1, visibleLines(textWidthFor(width)).size());
    return static_cast<int>(std::ceil(2 * paddingY + lines * metrics.lineSpacing()));
}

QSize DrawerBannerButton::sizeHint() const
{
    // Asks for at least 200 pixels while the widget is still narrower, for example before it has
    // been laid out.
    const int width = std::max(200, this->width());
    return QSize(width, heightForWidth(width));
}

void DrawerBannerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    TechCard::paint(painter, cardRect(), true, cornerRadius);

    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    const qreal top = paddingY;
    // The symbol box is one line tall and sits one pixel lower, beside the first line; it is
    // coloured warning for a failure and success otherwise.
    TechTheme::paintSymbol(painter, symbol(),
        QRectF(paddingX, top + 1, bannerSymbolSize, metrics.lineSpacing()), bannerSymbolSize,
        m_failure ? p.warning : p.success);
    const qreal textLeft = paddingX + bannerSymbolSize + spacing;
    const qreal textWidth = textWidthFor(width());
    painter.setFont(font);
    painter.setPen(p.text);
    const QStringList lines = visibleLines(textWidth);
    for (int i = 0; i < lines.size(); ++i) {
        painter.drawText(
            QRectF(textLeft, top + i * metrics.lineSpacing(), textWidth + 2, metrics.lineSpacing()),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, lines.at(i));
    }
    // The copy symbol is pinned to the right padding, in the copySize space that textWidthFor
    // keeps free.
    TechTheme::paintSymbol(painter, QStringLiteral("doc.on.doc"),
        QRectF(width() - paddingX - copySize, top + 2, copySize, copySize + 2), copySize, p.muted,
        QFont::DemiBold);
    if (KeyboardFocusRing::shows(this)) {
        KeyboardFocusRing::paint(painter, cardRect(), cornerRadius);
    }
}
