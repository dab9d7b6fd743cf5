#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// An alert of the drawer drawn inside it in the theme's own look: the drawer dims behind a card
// with a title, a message and a row of buttons in the given order. Return and Escape choose the
// cancel button (a destructive choice is never the default); any choice closes the sheet,
// reports which button it was and then deletes the sheet.
class DrawerAlertSheet : public QWidget
{
    Q_OBJECT

public:
    enum class Role { normal, cancel, destructive };
    struct Button
    {
        QString text;
        Role role = Role::normal;
    };

    DrawerAlertSheet(const QString& title, const QString& message, const QList<Button>& buttons,
        QWidget* parent);

    QString title() const;
    QString message() const;
    QList<QPushButton*> buttons() const { return m_buttons; }
    QPushButton* button(const QString& text) const;
    QWidget* card() const { return m_card; }
    // Lets the message be selected with the mouse (the full text of a banner).
    void setMessageSelectable(bool selectable);

    // Covers the parent and takes the keyboard.
    void open();

Q_SIGNALS:
    // The button chosen, by its position in the list given; the sheet is gone afterwards.
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose(int index);
    void applyTheme();

    QWidget* m_card = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QList<QPushButton*> m_buttons;
    int m_cancelIndex = -1;
    bool m_done = false;
};
