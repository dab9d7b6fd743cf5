/*
 * Fixed at one pixel high and stretched wide, it fills its whole rect with the active palette's
 * line colour on every paint.
 */
#include "Features/Settings/SettingsDivider.h"

#include "Utils/TechTheme.h"

#include <QPainter>

SettingsDivider::SettingsDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SettingsDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), TechTheme::activePalette().line);
}
