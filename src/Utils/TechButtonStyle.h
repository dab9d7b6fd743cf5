#pragma once

#include <QFont>
#include <QProxyStyle>

class QAbstractButton;
class QPainterPath;

// What the two button styles share: a one-line label with an optional symbol that shrinks to
// 78 % before it is cut off and never wraps, a fixed height, a width from the label, and every
// other control drawn by the application's own style. A style says how its frame and label look.
class TechButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    static constexpr int height = 32;
    static constexpr qreal minimumLabelScale = 0.78;

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;

protected:
    TechButtonStyle(int horizontalPadding, qreal cornerRadius, QFont labelFont);

    // Gives the button this style, its font and its fixed height; symbolName (a TechTheme
    // symbol) is drawn before the title in the label's colour.
    void applyTo(QAbstractButton* button, const QString& symbolName);

    // Fills and outlines the button's shape; painter is already scaled for a pressed button.
    virtual void paintFrame(QPainter& painter, const QPainterPath& shape, bool pressed) const = 0;
    virtual QColor labelColour(const QWidget* widget) const = 0;
    // How much a pressed button shrinks about its centre (1 for not at all).
    virtual qreal pressedScale() const { return 1.0; }

private:
    int m_horizontalPadding;
    qreal m_cornerRadius;
    QFont m_labelFont;
};
