/*
 * Builds one preview window, reuses it for every later show, and keeps it for the whole run. On
 * the first call, show creates a PreviewWindow sized from the primary screen's usable area. Each
 * call then sets the title, swaps in the new content, recentres the window and raises it.
 * PreviewWindow paints the theme background itself and tracks its content through a guarded
 * pointer.
 */
#include "Features/Drawer/Preview/PreviewWindowController.h"

#include "Utils/TechBackground.h"
#include "Utils/TechTheme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Paints the active theme's background at every paint, so a theme change never leaves the
// window half in the old theme.
class PreviewWindow : public QWidget
{
public:
    PreviewWindow()
        : QWidget(nullptr, Qt::Window)
    {
        setObjectName(QStringLiteral("PreviewWindow"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    void setContent(QWidget* content)
    {
        // The old content is deleted through the event loop; if it is already gone, the guarded
        // pointer is null and nothing is touched.
        if (m_content)
            m_content->deleteLater();
        m_content = content;
        content->setParent(this);
        layout()->addWidget(content);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        TechBackground::paint(painter, rect(), TechTheme::activeTheme());
    }

private:
    QPointer<QWidget> m_content;
};

} // namespace

QSize PreviewWindowController::initialSize(const std::optional<QRect>& available)
{
    const QRect area = available.value_or(QRect(0, 0, 1200, 800));
    // Example: a 1920 by 1040 area gives min(1574, 980) by min(852, 760), so 980 by 760. The 1200
    // by 800 fallback gives 980 by 656.
    return { std::min(int(area.width() * 0.82), 980), std::min(int(area.height() * 0.82), 760) };
}

void PreviewWindowController::show(QWidget* content, const QString& title)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!m_window) {
        auto* window = new PreviewWindow;
        window->setMinimumSize(minimumSize);
        window->resize(
            initialSize(screen ? std::optional(screen->availableGeometry()) : std::nullopt));
        m_window = window;
    }
    auto* window = static_cast<PreviewWindow*>(m_window.data());
    window->setWindowTitle(title);
    window->setContent(content);
    if (screen) {
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    // show keeps a minimised state, so a minimised window is brought back with showNormal.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
