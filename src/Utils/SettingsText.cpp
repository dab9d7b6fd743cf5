#include "Utils/SettingsText.h"

#include "Utils/TechTheme.h"

SettingsText::SettingsText(const QString& text, const QFont& font, Role role, QWidget* parent)
    : QLabel(text, parent)
    , m_role(role)
{
    setFont(font);
    setTextFormat(Qt::PlainText);
    recolour();
}

void SettingsText::setRole(Role role)
{
    m_role = role;
    m_fixed.reset();
    recolour();
}

void SettingsText::setFixedColour(const QColor& colour)
{
    m_fixed = colour;
    recolour();
}

QColor SettingsText::colour() const
{
    return m_fixed ? *m_fixed : TechTheme::activePalette().*m_role;
}

void SettingsText::paintEvent(QPaintEvent* event)
{
    // The theme may have changed since the last paint; the colour is settled before drawing.
    recolour();
    QLabel::paintEvent(event);
}

void SettingsText::recolour()
{
    const QColor wanted = colour();
    if (testAttribute(Qt::WA_SetPalette) && palette().color(QPalette::WindowText) == wanted) {
        return;
    }
    // Only the text roles are set; every other role still comes from the application.
    QPalette own;
    own.setColor(QPalette::WindowText, wanted);
    own.setColor(QPalette::Text, wanted);
    setPalette(own);
}
