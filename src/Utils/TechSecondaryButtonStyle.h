#pragma once

#include <QProxyStyle>

class QAbstractButton;

// The themed button for everything but the main commands: a semibold label in the accent colour
// on the elevated fill with a thin outline, 32 high; pressing darkens the fill, nothing moves.
class TechSecondaryButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    static constexpr int height = 32;
    static constexpr int horizontalPadding = 10;
    static constexpr int cornerRadius = 5;

    static TechSecondaryButtonStyle* instance();
    static void apply(QAbstractButton* button, const QString& symbolName = {});

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;

private:
    TechSecondaryButtonStyle();
};
