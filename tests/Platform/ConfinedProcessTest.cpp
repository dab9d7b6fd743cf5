#include "Platform/ConfinedProcess.h"

#include "Support/ProcessTable.h"
#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr int kPatienceMs = 20000;

QString shell()
{
    return QStringLiteral("/bin/sh");
}

// Everything the child writes, kept as it comes, and how its run ended.
struct Watched
{
    explicit Watched(ConfinedProcess& process)
        : process(process)
    {
        QObject::connect(&process, &ConfinedProcess::outputReady, &process, [this] {
            char room[65536];
            qint64 got;
            while ((got = this->process.read(room)) > 0)
                output.append(room, got);
        });
        QObject::connect(&process, &ConfinedProcess::finished, &process, [this] {
            outputAtEnd = output;
            ended = true;
        });
        QObject::connect(
            &process, &ConfinedProcess::failedToStart, &process, [this] { failed = true; });
    }
    ConfinedProcess& process;
    QByteArray output;
    QByteArray outputAtEnd;
    bool ended = false;
    bool failed = false;
};

// More than the socket and the pipe hold at once: the writes must queue and go on as the child
// reads, while the program reads what came back, or both sides stall.
TEST(ConfinedProcessTest, WhatIsWrittenComesBackWholeThroughAChildThatCopiesIt)
{
    ConfinedProcess process;
    Watched watched(process);
    process.start(QStringLiteral("/bin/cat"), {}, {});
    ASSERT_TRUE(process.isRunning());
    QByteArray sent(8 << 20, '\0');
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 4096);
    process.write(sent.left(1000));
    process.write(sent.mid(1000));
    EXPECT_TRUE(runUntil([&] { return watched.output.size() >= sent.size(); }, kPatienceMs));
    EXPECT_TRUE(watched.output == sent);
    process.kill();
    EXPECT_TRUE(runUntil([&] { return watched.ended; }, kPatienceMs));
    EXPECT_FALSE(process.isRunning());
    EXPECT_EQ(process.processId(), 0);
}

// A child's last words are read before its end is told, and its private folder goes with it.
TEST(ConfinedProcessTest, AChildThatEndsItselfIsHeardToTheEnd)
{
    ConfinedProcess process;
    Watched watched(process);
    process.start(shell(), { QStringLiteral("-c"), QStringLiteral("printf \"$HOME\"") }, {});
    ASSERT_TRUE(process.isRunning());
    ASSERT_TRUE(runUntil([&] { return watched.ended; }, kPatienceMs));
    ASSERT_FALSE(watched.outputAtEnd.isEmpty());
    EXPECT_NE(QString::fromLocal8Bit(watched.outputAtEnd), QDir::homePath());
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(watched.outputAtEnd)));
    EXPECT_FALSE(watched.failed);
}

TEST(ConfinedProcessTest, AProgramThatCannotRunFailsToStartAtOnce)
{
    ConfinedProcess process;
    Watched watched(process);
    process.start(QStringLiteral("/nonexistent/renderer"), {}, {});
    EXPECT_TRUE(watched.failed);
    EXPECT_FALSE(process.isRunning());
    process.write("ignored");
    char room[16];
    EXPECT_LT(process.read(room), 0);
    EXPECT_EQ(process.processId(), 0);
}

// Letting go of a running child kills it without waiting, and it is still reaped.
TEST(ConfinedProcessTest, ARunningChildLetGoIsKilledAndReaped)
{
    qint64 pid = 0;
    {
        ConfinedProcess process;
        process.start(QStringLiteral("/bin/cat"), {}, {});
        pid = process.processId();
        ASSERT_GT(pid, 0);
    }
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(pid); }, kPatienceMs));
    EXPECT_TRUE(runUntil(
        [&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); }, kPatienceMs))
        << "the killed child was never reaped";
}

} // namespace
