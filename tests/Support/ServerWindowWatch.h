#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include <xcb/xcb.h>

// What the X server itself did with one window, seen from a connection of the test's own: every
// placement the server made (each ConfigureNotify, none lost however late the test looks), and
// the screen's pixels where the window stands. Asking the server rather than the toolkit is the
// point: the toolkit's idea of a window's geometry and contents can differ from what is shown.
class ServerWindowWatch
{
public:
    explicit ServerWindowWatch(quint32 window);
    ~ServerWindowWatch();
    ServerWindowWatch(const ServerWindowWatch&) = delete;
    ServerWindowWatch& operator=(const ServerWindowWatch&) = delete;

    bool isConnected() const { return m_connection != nullptr; }

    // Every placement since the watch began or since the last call, oldest first. First makes
    // sure the server has handled all the application's requests sent so far.
    QList<QRect> placements();

    // The window's place on screen now, and whether it is shown, once the server has handled
    // the application's requests so far.
    QRect geometry() const;
    bool isViewable() const;

    // The screen's pixels in that rectangle (clipped to the screen), as the server has them.
    QImage screenImage(const QRect& area) const;

    // The window's place and the pixels of its visible part at one moment: the server is
    // grabbed in between so that the window cannot move while it is read.
    struct Snapshot
    {
        QRect geometry;
        QImage visible; // the part of the window inside the screen
        int firstColumn = 0; // the window column shown at the image's left edge
    };
    Snapshot snapshot() const;

private:
    void syncWithApplication() const;
    QRect queryGeometry() const;
    bool queryViewable() const;

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = 0;
    xcb_window_t m_root = 0;
    QRect m_screen;
};
