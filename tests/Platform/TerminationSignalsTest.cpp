#include "Platform/TerminationSignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>

namespace {

bool hasDefaultDisposition(int signalNumber)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

TEST(TerminationSignalsTest, EachSignalArrivesOnTheEventLoopAndTheDefaultsReturnAfterwards)
{
    {
        TerminationSignals signals;
        ASSERT_TRUE(signals.isWatching());
        QSignalSpy requested(&signals, &TerminationSignals::terminationRequested);
        for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
            SCOPED_TRACE(signalNumber);
            requested.clear();
            ASSERT_EQ(std::raise(signalNumber), 0);
            // Nothing is delivered inside the handler: only once the loop turns.
            EXPECT_EQ(requested.count(), 0);
            ASSERT_TRUE(requested.wait(5000));
            EXPECT_EQ(requested.takeFirst().at(0).toInt(), signalNumber);
        }
    }
    for (const int signalNumber : { SIGTERM, SIGINT, SIGHUP }) {
        EXPECT_TRUE(hasDefaultDisposition(signalNumber)) << signalNumber;
    }
}

} // namespace
