#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

// Calls `seen` each time `widget` is about to be drawn, for as long as the returned object lives.
inline std::unique_ptr<QObject> paintsOf(QWidget* widget, std::function<void()> seen)
{
    class Watch : public QObject
    {
    public:
        explicit Watch(std::function<void()> seen)
            : m_seen(std::move(seen))
        { }

    protected:
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                m_seen();
            return false;
        }

    private:
        std::function<void()> m_seen;
    };
    auto watch = std::make_unique<Watch>(std::move(seen));
    widget->installEventFilter(watch.get());
    return watch;
}
