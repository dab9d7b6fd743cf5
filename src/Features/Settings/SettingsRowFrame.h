#pragma once

#include <QWidget>

// The framed background of a settings row and its relatives (stage, plugin and vocabulary
// rows, picker boxes, text fields): a rounded rectangle filled with the palette's background
// at an opacity and, optionally, outlined in the line colour. Children are laid out on top.
class SettingsRowFrame : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        qreal fillOpacity = 0.28;
        qreal strokeOpacity = 0.5; // 0: no outline
        qreal strokeWidth = 0.7;
        qreal cornerRadius = 7;
    };

    // The look of settingsRow: background at 0.28, line at 0.5 and 0.7 wide, radius 7.
    static Look rowLook() { return {}; }

    explicit SettingsRowFrame(Look look, QWidget* parent = nullptr);
    explicit SettingsRowFrame(QWidget* parent = nullptr)
        : SettingsRowFrame(rowLook(), parent)
    { }

    const Look& look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look;
};
