#include "Platform/JsonDefaultsStore.h"
#include "Platform/SecretServiceCredentialStore.h"
#include "Settings/SettingsStore.h"
#include "Support/PrivateKeyring.h"
#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// These tests talk to a real Secret Service. They only ever run inside the test harness, which
// gives each run its own D-Bus session with its own unlocked gnome-keyring; on any other bus
// they would overwrite or delete the developer's own secrets, so they refuse to.
#define REQUIRE_PRIVATE_KEYRING()                                                                  \
    do {                                                                                           \
        if (!privatekeyring::isPrivate()) {                                                        \
            GTEST_SKIP() << "needs the private session bus of tests/with-display.sh --keyring";    \
        }                                                                                          \
    } while (false)

namespace {

// Runs one test of this program on its own in a child process with env; it must pass there.
void expectPassesInChild(const char* testName, const QProcessEnvironment& env)
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=SecretServiceCredentialTest.")
            + QLatin1String(testName) });
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

// What an independent client of the same keyring sees under the attribute, or nothing.
std::optional<QString> lookUpWithSecretTool(const QString& account)
{
    if (QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty()) {
        return std::nullopt;
    }
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("account"), account });
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

TEST(SecretServiceCredentialTest, StoresReplacesAndDeletesTheItem)
{
    REQUIRE_PRIVATE_KEYRING();
    SecretServiceCredentialStore store(QStringLiteral("test-account"), QStringLiteral("Test item"));

    const auto empty = store.read();
    ASSERT_TRUE(empty.ok()) << empty.error().message().toStdString();
    EXPECT_EQ(empty.value(), std::nullopt);

    ASSERT_TRUE(store.write(QStringLiteral("sk-first")).ok());
    const QString second = QStringLiteral("sk-ünïcode-\u4e2d\u6587-second");
    const auto written = store.write(second);
    ASSERT_TRUE(written.ok()) << written.error().message().toStdString();

    const auto read = store.read();
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), second);
    if (const auto seen = lookUpWithSecretTool(QStringLiteral("test-account"))) {
        EXPECT_EQ(*seen, second) << "one item, replaced, in the shared keyring";
    }

    ASSERT_TRUE(store.remove().ok());
    const auto gone = store.read();
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone.value(), std::nullopt);
    EXPECT_TRUE(store.remove().ok()) << "deleting an absent item is not an error";
}

TEST(SecretServiceCredentialTest, AccountsAreSeparateItems)
{
    REQUIRE_PRIVATE_KEYRING();
    SecretServiceCredentialStore a(QStringLiteral("account-a"), QStringLiteral("A"));
    SecretServiceCredentialStore b(QStringLiteral("account-b"), QStringLiteral("B"));
    ASSERT_TRUE(a.write(QStringLiteral("secret-a")).ok());
    ASSERT_TRUE(b.write(QStringLiteral("secret-b")).ok());
    ASSERT_TRUE(b.remove().ok());

    const auto readA = a.read();
    ASSERT_TRUE(readA.ok());
    EXPECT_EQ(readA.value(), QStringLiteral("secret-a"));
    ASSERT_TRUE(a.remove().ok());
}

// libsecret keeps one connection per process, so the unreachable service is shown in a child
// copy of this program whose session bus address leads nowhere.
TEST(SecretServiceCredentialTest, UnreachableServiceIsAnErrorNotAnEmptyKeyring)
{
    if (qEnvironmentVariableIsSet("VELLISENT_UNREACHABLE_BUS_CHILD")) {
        SecretServiceCredentialStore store(QStringLiteral("test-account"), QStringLiteral("Test"));
        const auto read = store.read();
        ASSERT_FALSE(read.ok()) << "a read that reached no service must not claim there is no item";
        EXPECT_FALSE(read.error().message().isEmpty());
        EXPECT_FALSE(store.write(QStringLiteral("sk-x")).ok());
        EXPECT_FALSE(store.remove().ok());
        return;
    }
    REQUIRE_PRIVATE_KEYRING();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLISENT_UNREACHABLE_BUS_CHILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + env.value(QStringLiteral("XDG_RUNTIME_DIR"))
            + QStringLiteral("/no-such-bus"));
    ASSERT_NO_FATAL_FAILURE(
        expectPassesInChild("UnreachableServiceIsAnErrorNotAnEmptyKeyring", env));
}

// The program's own item, through the settings store, on the real keyring.
TEST(SecretServiceCredentialTest, LegacyKeyMovesIntoTheKeyringAndStaysThere)
{
    REQUIRE_PRIVATE_KEYRING();
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    SecretServiceCredentialStore& keyring = SecretServiceCredentialStore::apiKeyStore();
    ASSERT_TRUE(keyring.remove().ok());
    {
        JsonDefaultsStore defaults(path);
        defaults.setString(QStringLiteral("pro_ai_api_key"), QStringLiteral("sk-test"));
    }

    {
        JsonDefaultsStore defaults(path);
        SettingsStore store(defaults, keyring, {});
        store.waitForApiKeyStorage();
        EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-test"));
        EXPECT_EQ(store.apiKeyStorageWarning(), std::nullopt);
    }
    if (const auto seen = lookUpWithSecretTool(QStringLiteral("pro_ai_api_key"))) {
        EXPECT_EQ(*seen, QStringLiteral("sk-test"));
    }
    JsonDefaultsStore reopened(path);
    EXPECT_FALSE(reopened.contains(QStringLiteral("pro_ai_api_key")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("sk-test")) << "no plain-text copy is left on disk";

    // Later starts read the item and never delete it; a new key replaces it, an empty one
    // deletes it.
    {
        SettingsStore again(reopened, keyring, {});
        again.waitForApiKeyStorage();
        EXPECT_EQ(again.proAIAPIKey(), QStringLiteral("sk-test"));
    }
    {
        SettingsStore third(reopened, keyring, {});
        third.waitForApiKeyStorage();
        EXPECT_EQ(third.proAIAPIKey(), QStringLiteral("sk-test"));
        third.setProAIAPIKey(QStringLiteral("sk-replaced"));
        third.waitForApiKeyStorage();
        const auto replaced = keyring.read();
        ASSERT_TRUE(replaced.ok());
        EXPECT_EQ(replaced.value(), QStringLiteral("sk-replaced"));
        third.setProAIAPIKey(QString());
        third.waitForApiKeyStorage();
        EXPECT_EQ(third.apiKeyStorageWarning(), std::nullopt);
    }
    const auto gone = keyring.read();
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone.value(), std::nullopt);
    SettingsStore last(reopened, keyring, {});
    last.waitForApiKeyStorage();
    EXPECT_EQ(last.proAIAPIKey(), QString());
}

// A locked keyring whose owner dismisses the unlock prompt: the key stays where it is, the old
// plain-text copy is used for the run but neither moved nor deleted; once the owner unlocks,
// the stored key is the one used.
TEST(SecretServiceCredentialTest, LockedKeyringIsUnavailableAndNothingIsMovedOrReplaced)
{
    REQUIRE_PRIVATE_KEYRING();
    SecretServiceCredentialStore& keyring = SecretServiceCredentialStore::apiKeyStore();
    ASSERT_TRUE(keyring.write(QStringLiteral("sk-real")).ok());
    ASSERT_TRUE(privatekeyring::lockDefaultCollection());

    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/defaults.json");
    JsonDefaultsStore defaults(path);
    defaults.setString(QStringLiteral("pro_ai_api_key"), QStringLiteral("sk-legacy"));
    {
        SettingsStore store(defaults, keyring, {});
        // Construction did not wait for the keyring.
        EXPECT_FALSE(store.isApiKeyLoaded());
        EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-legacy"));
        // Escape reaches the prompt only once it is on screen with the focus; sent earlier it
        // goes to whatever had the focus and the prompt stays.
        ASSERT_TRUE(runUntil(
            [&] { return store.isApiKeyLoaded() || privatekeyring::unlockPromptShown(); }, 60000));
        if (!store.isApiKeyLoaded()) {
            ASSERT_TRUE(privatekeyring::dismissUnlockPrompt());
        }
        ASSERT_TRUE(runUntil([&] { return store.isApiKeyLoaded(); }, 60000));
        EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-legacy"));
        EXPECT_EQ(store.apiKeyStorageWarning(), SettingsStore::apiKeyNotSavedMessage());
    }
    // The store writes in the background; what the file holds is read once it is written.
    defaults.flush();
    EXPECT_EQ(JsonDefaultsStore(path).stringValue(QStringLiteral("pro_ai_api_key")),
        QStringLiteral("sk-legacy"));

    // Unlocked at the prompt with the keyring's password.
    SettingsStore store(defaults, keyring, {});
    // The prompt takes typed keys once it holds the focus, its entry being focused within it.
    ASSERT_NE(privatekeyring::focusedUnlockPrompt(), 0u) << "no unlock prompt took the focus";
    QProcess::execute(QStringLiteral("xdotool"), { "type", "--delay", "20", "vellisent-test" });
    QProcess::execute(QStringLiteral("xdotool"), { "key", "Return" });
    ASSERT_TRUE(runUntil([&] { return store.isApiKeyLoaded(); }, 60000));
    EXPECT_EQ(store.proAIAPIKey(), QStringLiteral("sk-real"));
    EXPECT_EQ(store.apiKeyStorageWarning(), std::nullopt);
    const auto stored = keyring.read();
    ASSERT_TRUE(stored.ok()) << stored.error().message().toStdString();
    EXPECT_EQ(stored.value(), QStringLiteral("sk-real"));
    ASSERT_TRUE(keyring.remove().ok());
}

// With no session bus the store does not start one (GLib would run dbus-launch, which leaves
// a bus and a keyring daemon behind); every call is an error at once.
TEST(SecretServiceCredentialTest, NoSessionBusStartsNothingAndIsUnavailable)
{
    if (qEnvironmentVariableIsSet("VELLISENT_NO_BUS_CHILD")) {
        ASSERT_FALSE(SecretServiceCredentialStore::hasSessionBus());
        SecretServiceCredentialStore store(QStringLiteral("test-account"), QStringLiteral("Test"));
        const auto read = store.read();
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().message().contains(QLatin1String("session bus")));
        EXPECT_FALSE(store.write(QStringLiteral("sk-x")).ok());
        EXPECT_FALSE(store.remove().ok());
        return;
    }
    QTemporaryDir dir;
    const QString bin = dir.path() + QStringLiteral("/bin");
    const QString marker = dir.path() + QStringLiteral("/launched");
    const QString runtime = dir.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile launcher(bin + QStringLiteral("/dbus-launch"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write(QStringLiteral("#!/bin/sh\ntouch '%1'\nexit 1\n").arg(marker).toUtf8());
    launcher.close();
    launcher.setPermissions(
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLISENT_NO_BUS_CHILD"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    env.insert(QStringLiteral("PATH"), bin + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
    ASSERT_NO_FATAL_FAILURE(expectPassesInChild("NoSessionBusStartsNothingAndIsUnavailable", env));
    EXPECT_FALSE(QFile::exists(marker)) << "no bus was launched";
}

} // namespace
