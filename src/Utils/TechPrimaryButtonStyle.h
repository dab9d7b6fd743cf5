#pragma once

#include <QProxyStyle>

class QAbstractButton;

// The filled green button of the main commands (Copy, Paste, Save): a bold white label with an
// optional symbol, a fixed height of 32, a soft shadow, and shrinking to 96 % while pressed.
// Applied to a QPushButton through apply(); the label shrinks to 78 % of its size before it is
// cut off and never wraps.
class TechPrimaryButtonStyle : public QProxyStyle
{
    Q_OBJECT

public:
    static constexpr int height = 32;
    static constexpr int horizontalPadding = 12;
    static constexpr int cornerRadius = 7;
    static QColor fill() { return QColor(32, 138, 78); }

    // The shared instance, owned by the application.
    static TechPrimaryButtonStyle* instance();
    // Gives the button this style, its font and its fixed height. symbolName (a TechTheme
    // symbol) is drawn before the title in the label's colour.
    static void apply(QAbstractButton* button, const QString& symbolName = {});

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
        const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
        const QWidget* widget = nullptr) const override;

private:
    TechPrimaryButtonStyle();
};
