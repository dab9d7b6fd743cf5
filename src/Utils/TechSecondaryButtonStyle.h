#pragma once

#include "Utils/TechButtonStyle.h"

// The themed button for everything but the main commands: a semibold label in the accent colour
// on the elevated fill with a thin outline; pressing darkens the fill, nothing moves. A button
// whose "techTone" property is "warning" (a destructive choice) has its label in the warning
// colour.
class TechSecondaryButtonStyle : public TechButtonStyle
{
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 10;
    static constexpr int cornerRadius = 5;

    static TechSecondaryButtonStyle* instance();
    static void apply(QAbstractButton* button, const QString& symbolName = {});

protected:
    void paintFrame(QPainter& painter, const QPainterPath& shape, bool pressed) const override;
    QColor labelColour(const QWidget* widget) const override;

private:
    TechSecondaryButtonStyle();
};
