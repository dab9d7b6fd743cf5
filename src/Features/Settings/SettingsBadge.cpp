#include "Features/Settings/SettingsBadge.h"

#include "Utils/TechTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;

} // namespace

SettingsBadge::SettingsBadge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
{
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
    const int textWidth = static_cast<int>(std::ceil(metrics.horizontalAdvance(m_text)));
    const int width = std::max(textWidth + 2 * horizontalPadding, m_minimumWidth);
    return QSize(width, static_cast<int>(std::ceil(metrics.height())) + 2 * verticalPadding);
}

void SettingsBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const ThemePalette p = TechTheme::activePalette();
    const QRectF box = QRectF(rect());
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, p.elevated);
    painter.setFont(TechTheme::monoFont());
    painter.setPen(p.accent);
    painter.drawText(box, Qt::AlignCenter, m_text);
}
