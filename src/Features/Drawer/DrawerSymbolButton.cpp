/*
 * Paints one symbol in a colour asked of its callback at each paint, so a theme change shows at
 * the next repaint. A pressed button draws it at 60% opacity, and a button with keyboard focus
 * adds the focus ring.
 */
#include "Features/Drawer/DrawerSymbolButton.h"

#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QPainter>

DrawerSymbolButton::DrawerSymbolButton(
    QString symbol, int symbolSize, ColourRole colour, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(std::move(symbol))
    , m_symbolSize(symbolSize)
    , m_colour(std::move(colour))
{
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    KeyboardFocusRing::track(this);
}

QSize DrawerSymbolButton::sizeHint() const
{
    // Three pixels of padding on each side of the symbol.
    return QSize(m_symbolSize + 6, m_symbolSize + 6);
}

void DrawerSymbolButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = m_colour();
    if (isDown()) {
        colour = ThemePalette::withOpacity(colour, 0.6);
    }
    TechTheme::paintSymbol(painter, m_symbol, QRectF(rect()), m_symbolSize, colour, QFont::Medium);
    if (KeyboardFocusRing::shows(this)) {
        KeyboardFocusRing::paint(painter, QRectF(rect()), 6);
    }
}
