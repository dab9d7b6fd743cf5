#include "Platform/SecretServiceCredentialStore.h"
#include "Platform/X11Clipboard.h"
#include "Support/BuiltProgram.h"
#include "Support/ClipboardOwners.h"
#include "Support/PrivateKeyring.h"
#include "Support/RunUntil.h"
#include "Support/StoredClips.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

// The real program started on a keyring whose collection is locked (a login that did not unlock
// it): reading the API key waits on an unlock prompt that nobody answers. SIGTERM, as a session
// that ends sends it, still ends the program, with its history written.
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
    program.start(builtProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    ASSERT_TRUE(runUntil([&] { return programStarted(program.processId()); }, 60000));

    X11Clipboard clipboard;
    ClipboardOwners owners;
    owners.start(clipboard, { "--text", "text/plain=copied while the keyring waits" });
    ASSERT_TRUE(runUntil(
        [&] { return storedClipTexts(database).contains("copied while the keyring waits"); },
        60000));
    ASSERT_TRUE(runUntil([] { return privatekeyring::unlockPromptShown(); }, 60000))
        << "the program never asked for the keyring's password";
    ASSERT_EQ(program.state(), QProcess::Running);

    // Nobody answers the prompt, so a quit that waited on the keyring would never end; the
    // limit only bounds the failure. How fast the quit is, is not this test's to measure.
    ::kill(pid_t(program.processId()), SIGTERM);
    const bool ended = runUntil([&] { return program.state() == QProcess::NotRunning; }, 60000);
    if (!ended)
        program.kill();
    ASSERT_TRUE(ended) << "SIGTERM did not end the program while the prompt waited";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(storedClipTexts(database).contains("copied while the keyring waits"));

    // A prompt the quit did not close is dismissed, so the keyring is left as it was found.
    EXPECT_TRUE(privatekeyring::dismissUnlockPrompt());
    owners.stopAll();
}
