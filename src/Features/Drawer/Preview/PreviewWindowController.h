#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

// One reusable top-level window for larger previews. The window is built on the first show
// and kept for the whole run: closing only hides it, and every later show replaces its title
// and content, centres it and brings it to the front at the size the user left it.
class PreviewWindowController
{
public:
    static constexpr QSize minimumSize { 420, 320 };

    // The content size of a new window on a screen whose usable area is available: 82 % of
    // it, at most 980 by 760 (no screen counts as 1200 by 800).
    static QSize initialSize(const std::optional<QRect>& available);

    QWidget* window() const { return m_window; }

protected:
    PreviewWindowController() = default;
    // The window lives until the program ends; the toolkit takes it down with the rest.
    ~PreviewWindowController() = default;
    // Puts content (taken over) into the window under title and shows it as described above.
    void show(QWidget* content, const QString& title);

private:
    QPointer<QWidget> m_window;
};
