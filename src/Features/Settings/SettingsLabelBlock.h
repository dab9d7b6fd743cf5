#pragma once

#include <QWidget>

class SettingsText;

// The two-line label of a settings row: the title upper-cased in the label font over the
// subtitle in the small muted font.
class SettingsLabelBlock : public QWidget
{
    Q_OBJECT

public:
    SettingsLabelBlock(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    SettingsText* subtitleText() const { return m_subtitle; }

private:
    SettingsText* m_title;
    SettingsText* m_subtitle;
};
