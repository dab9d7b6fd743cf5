#include "Platform/SecretServiceCredentialStore.h"
#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/PrivateKeyring.h"
#include "Support/StoredClips.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <signal.h>

// The real program started on a keyring whose collection is locked (a login that did not unlock
// it): reading the API key waits on an unlock prompt that nobody answers. SIGTERM, as a session
// that ends sends it, still ends the program within a second, with its history written.
TEST(QuitWithLockedKeyringTest, SigtermEndsTheProgramWhileTheUnlockPromptWaits)
{
    if (!privatekeyring::isPrivate())
        GTEST_SKIP() << "needs the private session bus of tests/with-display.sh --keyring";
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    // An item in the locked collection: the program's read of it asks for the password.
    SecretServiceCredentialStore& keyring = SecretServiceCredentialStore::apiKeyStore();
    ASSERT_TRUE(keyring.write(QStringLiteral("sk-locked-away")).ok());
    ASSERT_TRUE(privatekeyring::lockDefaultCollection());

    QTemporaryDir data;
    const QString database = data.filePath(QStringLiteral("clips.sqlite"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    QElapsedTimer sinceStart;
    program.start(builtProgramPath(), {});
    sinceStart.start();
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(database); }, 10000));
    QTest::qWait(500);

    X11Clipboard clipboard;
    ClipboardOwners owners;
    owners.start(clipboard, { "--text", "text/plain=copied while the keyring waits" });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedClipTexts(database).contains("copied while the keyring waits"); },
        10000));
    ASSERT_TRUE(QTest::qWaitFor([] { return privatekeyring::unlockPromptShown(); }, 20000))
        << "the program never asked for the keyring's password";
    QTest::qWait(int(std::max<qint64>(0, 2500 - sinceStart.elapsed())));
    ASSERT_EQ(program.state(), QProcess::Running);

    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = program.waitForFinished(10000);
    const qint64 tookMs = clock.elapsed();
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "SIGTERM did not end the program while the prompt waited";
    std::cout << "ended " << tookMs << " ms after SIGTERM\n";
    // A generous bound for a loaded machine; the program itself does not wait at all.
    EXPECT_LE(tookMs, 3000) << "the quit waited on the keyring";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(storedClipTexts(database).contains("copied while the keyring waits"));

    // A prompt the quit did not close is dismissed, so the keyring is left as it was found.
    if (privatekeyring::unlockPromptShown())
        QProcess::execute(QStringLiteral("xdotool"), { "key", "Escape" });
    owners.stopAll();
}
