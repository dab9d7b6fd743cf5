#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include <gtest/gtest.h>

namespace {

// Lets itself go when it is sent the event, as a window closed by the user does.
class GoesOnEvent : public QObject
{
protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) {
            deleteLater();
            return true;
        }
        return QObject::event(event);
    }
};

} // namespace

// What the program lets go of while handling an event the test sent (a key, a click, a close)
// is gone by the time a wait on it ends; so is what the test itself lets go of.
TEST(RunUntil, RunsTheDeletesLeftByEventsTheTestSent)
{
    QPointer<QObject> sent = new GoesOnEvent;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(sent, &event);
    QPointer<QObject> direct = new QObject;
    direct->deleteLater();

    EXPECT_TRUE(runUntil([&] { return !sent; }, 5000));
    EXPECT_TRUE(runUntil([&] { return !direct; }, 5000));
}
