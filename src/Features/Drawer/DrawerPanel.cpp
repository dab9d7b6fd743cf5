#include "Features/Drawer/DrawerPanel.h"

#include <QKeyEvent>

DrawerPanel::DrawerPanel(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
            | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setObjectName(QStringLiteral("DrawerPanel"));
    setWindowTitle(QStringLiteral("Brevanta"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility, true);
    // A click on the list, a tab or the background leaves the keyboard where it was (in the
    // search field) instead of giving it to the panel, where typing would reach nothing.
    setFocusPolicy(Qt::NoFocus);
}

void DrawerPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        if (onEscape) {
            onEscape();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}
