/*
 * Sizes the badge from the mono font's text width plus padding, never below the minimum width, and
 * paints it as a capsule in the active palette's colours. A text change triggers relayout and
 * repaint only when the text actually differs.
 */
#include "Features/Settings/SettingsBadge.h"

#include "Utils/TechCapsule.h"
#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;

} // namespace

SettingsBadge::SettingsBadge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
    // With a fixed policy the layout gives the badge exactly its size hint, so it never stretches
    // in a row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
}

void SettingsBadge::setText(const QString& text)
{
    if (text == m_text) {
        return;
    }
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void SettingsBadge::setMinimumTextWidth(int width)
{
    m_minimumWidth = width;
    updateGeometry();
}

QSize SettingsBadge::sizeHint() const
{
    const QFontMetricsF metrics(TechTheme::monoFont());
    // Example: text 30.2 wide rounds up to 31, plus 2 × 10 padding gives 51, which beats a minimum
    // of 46; empty text gives 20, so 46 wins.
    const int textWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text)));
    const int width = std::max(textWidth + 2 * horizontalPadding, m_minimumWidth);
    return QSize(width, static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding);
}

void SettingsBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ThemePalette p = TechTheme::activePalette();
    TechCapsule::paint(
        painter, QRectF(rect()), p.elevated, m_text, TechTheme::monoFont(), p.accent);
}
