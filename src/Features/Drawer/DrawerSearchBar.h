#pragma once

#include "Models/AppVisualTheme.h"

#include <QWidget>

#include <functional>

class DrawerSymbolButton;
class QLabel;
class QLineEdit;

// The search field with its magnifier, and at its end either the clear button (while there is
// text) or the "Ctrl+F" hint. The fill follows the theme of the settings, the rest the active
// theme.
class DrawerSearchBar : public QWidget
{
    Q_OBJECT

public:
    explicit DrawerSearchBar(
        std::function<AppVisualTheme()> settingsTheme, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    DrawerSymbolButton* clearButton() const { return m_clear; }
    QWidget* hint() const { return m_hint; }

    // Shows text without announcing it as typed.
    void setText(const QString& text);

Q_SIGNALS:
    void textEdited(const QString& text);
    void clearRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTrailing();

    std::function<AppVisualTheme()> m_settingsTheme;
    QLineEdit* m_field;
    DrawerSymbolButton* m_clear;
    QWidget* m_hint;
};
