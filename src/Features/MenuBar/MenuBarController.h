#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QIcon;
class QMenu;
class QSystemTrayIcon;
class SettingsStore;

// The program's permanent presence: a tray icon with a short menu that shows whether capture is
// running and offers the drawer, pause/resume, clearing, the settings and quitting. The menu is
// rebuilt from scratch whenever the pause state may have changed. While the menu is open its
// items' shortcuts (Ctrl+O, Ctrl+P, Ctrl+, and Ctrl+Q) choose them; they act nowhere else.
class MenuBarController : public QObject
{
    Q_OBJECT

public:
    // quit ends the program; by default it asks the application to quit, which stops the poll.
    MenuBarController(SettingsStore& settings, std::function<void()> openDrawer,
        std::function<void()> clearHistory, std::function<void()> openSettings,
        std::function<void()> quit = {}, QObject* parent = nullptr);
    ~MenuBarController() override;

    // The tray's picture, one pixmap per size trays ask for.
    static QIcon trayIcon();

    // Gives the tray icon its image and name, then builds the menu and shows the icon.
    void configure();

    // Rebuilds the menu from the current pause setting.
    void configureMenu();

    QSystemTrayIcon* statusItem() const { return m_statusItem.get(); }
    QMenu* menu() const { return m_menu.get(); }

public Q_SLOTS:
    void openDrawerAction();
    void toggleMonitoringAction();
    void clearHistoryAction();
    void openSettingsAction();
    void quitAction();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsStore& m_settings;
    std::function<void()> m_openDrawer;
    std::function<void()> m_clearHistory;
    std::function<void()> m_openSettings;
    std::function<void()> m_quit;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QSystemTrayIcon> m_statusItem;
};
