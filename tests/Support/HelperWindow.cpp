/*
 * Starts the helper process and learns its state from the helper's standard output. Each complete
 * line is parsed into the window id, the latest focus report or an appended text. The wait methods
 * spin runUntil around that parsing.
 */
#include "Support/HelperWindow.h"

#include "Support/RunUntil.h"

HelperWindow::HelperWindow(const QStringList& arguments)
{
    m_process.start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/helper-window"), arguments);
}

HelperWindow::~HelperWindow()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

quint32 HelperWindow::waitUntilReady(int timeoutMs)
{
    static_cast<void>(runUntil(
        [&] {
            readLines();
            return m_id != 0;
        },
        timeoutMs));
    return m_id;
}

bool HelperWindow::waitUntilFocused(int timeoutMs)
{
    return runUntil(
        [&] {
            readLines();
            return m_focused;
        },
        timeoutMs);
}

QStringList HelperWindow::texts()
{
    readLines();
    return m_texts;
}

void HelperWindow::readLines()
{
    while (m_process.canReadLine()) {
        // chopped(1) drops the trailing newline, and a partial line stays buffered until
        // canReadLine() sees its end. For example, "ready 42" sets the id to 42.
        const QString line = QString::fromUtf8(m_process.readLine()).chopped(1);
        // Any focus line other than "focus in" counts as having lost focus, and a later line
        // overrides an earlier one.
        if (line.startsWith(QLatin1String("ready ")))
            m_id = line.mid(6).toUInt();
        else if (line.startsWith(QLatin1String("text ")))
            m_texts << line.mid(5);
        else if (line.startsWith(QLatin1String("focus ")))
            m_focused = line == QLatin1String("focus in");
    }
}
