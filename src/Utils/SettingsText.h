#pragma once

#include "Utils/ThemePalette.h"

#include <QColor>
#include <QLabel>

#include <optional>

// A text of the settings and vocabulary windows in one palette role (or one fixed colour). The
// colour is looked up in the active theme at every paint, so the text follows a theme change at
// its next paint without being rebuilt.
class SettingsText : public QLabel
{
    Q_OBJECT

public:
    using Role = QColor ThemePalette::*;

    SettingsText(const QString& text, const QFont& font, Role role, QWidget* parent = nullptr);

    void setRole(Role role);
    // A colour that is no palette role (the standard red of refusals).
    void setFixedColour(const QColor& colour);
    // The colour the text is drawn in now.
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void recolour();

    Role m_role;
    std::optional<QColor> m_fixed;
};
