#include "Platform/X11KeystrokeSender.h"

#include "Platform/X11ActiveWindow.h"
#include "Support/HelperWindow.h"
#include "Support/RunUntil.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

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
    HelperWindow helper({ QStringLiteral("--class"), QStringLiteral("Notes") });
    const quint32 window = helper.waitUntilReady();
    ASSERT_NE(window, 0u);
    X11ActiveWindow active;
    ASSERT_TRUE(runUntil([&] { return active.activeWindowId() == window; }, 30000));
    ASSERT_TRUE(helper.waitUntilFocused());

    X11KeystrokeSender sender;
    sender.sendPaste();
    // A key typed afterwards lands behind everything the paste typed: the texts up to it are
    // all the paste brought.
    QProcess::execute(QStringLiteral("xdotool"), { "type", "!" });
    static_cast<void>(runUntil(
        [&] {
            const QStringList texts = helper.texts();
            return !texts.isEmpty() && texts.last().endsWith(QLatin1Char('!'));
        },
        30000));
    QStringList typed = helper.texts();
    ASSERT_FALSE(typed.isEmpty()) << "nothing reached the window";
    typed.removeLast();
    EXPECT_EQ(typed, expectedTexts);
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
