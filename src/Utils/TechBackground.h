#pragma once

#include "Utils/AppVisualTheme.h"

#include <QLineF>
#include <QList>
#include <QPainterPath>
#include <QWidget>

// The faint line grid over every window: vertical lines at minX, minX + 28, ... while x stays
// within maxX, then horizontal lines likewise, both ends inclusive.
struct GridOverlay
{
    static constexpr qreal step = 28.0;
    // The lines in drawing order, verticals first (a zero-size rect gives one of each, of zero
    // length, which a path would drop).
    static QList<QLineF> lines(const QRectF& rect);
    static QPainterPath path(const QRectF& rect);
};

// The layered window background: base colour, diagonal gradient, frosted layer, top sheen and
// the grid. Its theme is given by its creator (the view that owns the settings store).
class TechBackground : public QWidget
{
    Q_OBJECT

public:
    explicit TechBackground(AppVisualTheme theme, QWidget* parent = nullptr);

    AppVisualTheme theme() const { return m_theme; }
    void setTheme(AppVisualTheme theme);

    // Paints the five layers into rect. baseOpacity below 1 lets a composited desktop show
    // through the base colour; without a compositor callers keep it at 1.
    static void paint(
        QPainter& painter, const QRectF& rect, AppVisualTheme theme, qreal baseOpacity = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppVisualTheme m_theme;
};
