/*
 * Starts owner programs that take CLIPBOARD from this test and kills them again. Each start waits
 * first for the tool's "ready" line and then for the clipboard's change count to rise, so a
 * returned owner is known to hold the selection. The processes stay owned here until stopAll or
 * destruction.
 */
#include "Support/ClipboardOwners.h"

#include <QTest>

#include <gtest/gtest.h>

ClipboardOwners::~ClipboardOwners()
{
    stopAll();
}

QProcess* ClipboardOwners::start(const Clipboard& clipboard, const QStringList& arguments)
{
    return start(QStringLiteral("clipboard-owner"), clipboard, arguments);
}

QProcess* ClipboardOwners::start(
    const QString& tool, const Clipboard& clipboard, const QStringList& arguments)
{
    // Read before the launch, so the wait below sees the change this owner makes and not an
    // earlier one.
    const quint64 before = clipboard.changeCount();
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/") + tool, arguments);
    EXPECT_TRUE(process->waitForStarted(5000));
    while (!process->canReadLine() && process->waitForReadyRead(5000)) { }
    EXPECT_EQ(process->readLine().trimmed(), QByteArray("ready"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return clipboard.changeCount() > before; }, 5000));
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

void ClipboardOwners::stopAll()
{
    for (auto& process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(2000);
        }
    }
}
