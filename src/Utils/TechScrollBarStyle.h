#pragma once

#include <QProxyStyle>

// The application's style with scroll bars of the program's own look: a faint groove and a
// handle drawn in the muted text colour, so in both themes the handle is the part that stands out
// (darker than its groove by day, lighter at night). Everything else is the base style's.
class TechScrollBarStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Takes ownership of base.
    explicit TechScrollBarStyle(QStyle* base);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
        QPainter* painter, const QWidget* widget = nullptr) const override;
};
