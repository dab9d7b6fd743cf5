#pragma once

#include <QAbstractButton>

#include <functional>

class QColor;

// A plain button that shows one interface symbol in a palette colour looked up at every paint
// (the header's settings button, the search field's clear button).
class DrawerSymbolButton : public QAbstractButton
{
    Q_OBJECT

public:
    using ColourRole = std::function<QColor()>;

    DrawerSymbolButton(
        QString symbol, int symbolSize, ColourRole colour, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    int m_symbolSize;
    ColourRole m_colour;
};
