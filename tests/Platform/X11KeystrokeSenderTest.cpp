#include "Platform/X11KeystrokeSender.h"

#include "Platform/X11ActiveWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Another application with a focused line edit that reports its text after every change.
class HelperWindow
{
public:
    HelperWindow()
    {
        m_process.start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/helper-window"),
            { QStringLiteral("--class"), QStringLiteral("Notes") });
    }
    ~HelperWindow()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    quint32 waitUntilReady()
    {
        const QByteArray line = nextLine(10000);
        return line.startsWith("ready ") ? line.mid(6).toUInt() : 0;
    }

    // The texts reported after the first change, which may take a while, and a short time
    // beyond it, in order.
    QStringList textsReported()
    {
        static_cast<void>(QTest::qWaitFor([&] { return m_process.canReadLine(); }, 5000));
        QTest::qWait(700);
        QStringList texts;
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            if (line.startsWith("text "))
                texts << QString::fromUtf8(line.mid(5).chopped(1));
        }
        return texts;
    }

    QByteArray nextLine(int milliseconds)
    {
        if (!QTest::qWaitFor([&] { return m_process.canReadLine(); }, milliseconds))
            return {};
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
};

void setKeyboardLayout(const QStringList& arguments)
{
    QProcess setxkbmap;
    setxkbmap.start(QStringLiteral("setxkbmap"), arguments);
    ASSERT_TRUE(setxkbmap.waitForFinished(10000));
    ASSERT_EQ(setxkbmap.exitCode(), 0) << setxkbmap.readAllStandardError().constData();
}

// The clipboard is served by this process, so the event loop runs while the helper reads it.
void pasteIntoFocusedHelper(const QString& clipText, const QStringList& expectedTexts)
{
    QGuiApplication::clipboard()->setText(clipText);
    HelperWindow helper;
    const quint32 window = helper.waitUntilReady();
    ASSERT_NE(window, 0u);
    X11ActiveWindow active;
    ASSERT_TRUE(QTest::qWaitFor([&] { return active.activeWindowId() == window; }, 5000));

    X11KeystrokeSender sender;
    sender.sendPaste();
    EXPECT_EQ(helper.textsReported(), expectedTexts);
}

} // namespace

TEST(X11KeystrokeSender, PastesTheClipboardIntoTheFocusedWindowOnce)
{
    pasteIntoFocusedHelper(QStringLiteral("pasted clip"), { QStringLiteral("pasted clip") });
}

// On Dvorak the v keysym sits on another physical key than on QWERTY; Ctrl with the key at the
// QWERTY position would type Ctrl+K there instead of pasting.
TEST(X11KeystrokeSender, FindsTheVKeyOfTheCurrentLayout)
{
    setKeyboardLayout({ QStringLiteral("-layout"), QStringLiteral("us"), QStringLiteral("-variant"),
        QStringLiteral("dvorak") });
    pasteIntoFocusedHelper(QStringLiteral("dvorak paste"), { QStringLiteral("dvorak paste") });
    setKeyboardLayout({ QStringLiteral("-layout"), QStringLiteral("us") });
}
