#pragma once

#include "Utils/TechButtonStyle.h"

// The filled green button of the main commands (Copy, Paste, Save): a bold white label with an
// optional symbol, a soft shadow, and shrinking to 96 % while pressed.
class TechPrimaryButtonStyle : public TechButtonStyle
{
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 12;
    static constexpr int cornerRadius = 7;
    static QColor fill() { return QColor(32, 138, 78); }

    // The shared instance, owned by the application.
    static TechPrimaryButtonStyle* instance();
    static void apply(QAbstractButton* button, const QString& symbolName = {});

protected:
    void paintFrame(QPainter& painter, const QPainterPath& shape, bool pressed) const override;
    QColor labelColour(const QWidget* widget) const override;
    qreal pressedScale() const override { return 0.96; }

private:
    TechPrimaryButtonStyle();
};
