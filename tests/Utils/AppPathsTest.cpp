/*
 * Checks how AppPaths picks the data and config folders from VELLISENT_DATA_DIR, the XDG variables
 * and HOME, and how it creates them. The fixture gives each test a scratch folder and puts back
 * the working directory, and the listed variables are restored by SavedEnvironment. Each test sets
 * the environment and then calls AppPaths, so each answer reflects the variables at that call. The
 * last test checks the names and default levels of the AppLog categories.
 */
#include "Utils/AppPaths.h"

#include "Platform/JsonDefaultsStore.h"
#include "Platform/LaunchAtLoginService.h"
#include "Support/SavedEnvironment.h"
#include "Utils/AppLog.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Masks st_mode with 07777 to keep the permission, setuid, setgid and sticky bits and drop the
// file type, so a directory with st_mode 040700 gives 0700. A failed stat gives 0, so a missing
// folder fails the mode check instead of the test breaking.
mode_t modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return 0;
    }
    return info.st_mode & 07777;
}

// Each test gets its own scratch folder and leaves the variables as it found them.
class AppPathsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.isValid());
        m_savedCwd = QDir::currentPath();
        // Unset first, so an override in the environment that runs the tests cannot redirect the
        // tests that expect the default folders.
        qunsetenv("VELLISENT_DATA_DIR");
    }

    // The relative-override test moves the working directory into the scratch folder. Without this
    // step, later tests would run inside a folder that QTemporaryDir has already removed.
    void TearDown() override { QDir::setCurrent(m_savedCwd); }

    // Sets the variable, or unsets it for a null value.
    static void setOrUnset(const char* name, const QByteArray& value)
    {
        if (value.isNull()) {
            qunsetenv(name);
        } else {
            qputenv(name, value);
        }
    }

    QString scratch(const QString& name) const
    {
        return m_scratch.path() + QLatin1Char('/') + name;
    }

    SavedEnvironment m_environment { "VELLISENT_DATA_DIR", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
        "HOME" };
    QTemporaryDir m_scratch;
    QString m_savedCwd;
};

TEST_F(AppPathsTest, OverrideIsUsedDirectlyAndMissingFoldersAreCreatedOwnerOnly)
{
    const QString target = scratch(QStringLiteral("a/b/c"));
    qputenv("VELLISENT_DATA_DIR", target.toUtf8());

    EXPECT_EQ(AppPaths::appSupportDirectory(), target);
    EXPECT_EQ(AppPaths::payloadsDirectory(), target + QStringLiteral("/payloads"));
    EXPECT_EQ(AppPaths::pluginsDirectory(), target + QStringLiteral("/Plugins"));

    // The intermediate levels a and a/b are checked too, because every folder the call creates
    // must be owner-only, not just the leaf.
    for (const QString& folder : { scratch(QStringLiteral("a")), scratch(QStringLiteral("a/b")),
             target, target + QStringLiteral("/payloads"), target + QStringLiteral("/Plugins") }) {
        EXPECT_TRUE(QFileInfo(folder).isDir()) << qPrintable(folder);
        EXPECT_EQ(modeOf(folder), 0700u) << qPrintable(folder);
    }
    // An override is used as given. Only the default location gets a Vellisent subfolder added.
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Vellisent")));
}

TEST_F(AppPathsTest, RelativeOverrideStaysWhereItFirstResolvedWhenTheWorkingDirectoryMoves)
{
    ASSERT_TRUE(QDir().mkpath(scratch(QStringLiteral("first"))));
    ASSERT_TRUE(QDir().mkpath(scratch(QStringLiteral("second"))));
    ASSERT_TRUE(QDir::setCurrent(scratch(QStringLiteral("first"))));
    // From first, rel/../data resolves to first/data even though rel does not exist. After the
    // move to second, the answer must still point there, and nothing may appear under second.
    qputenv("VELLISENT_DATA_DIR", "rel/../data");

    const QString expected
        = QDir(scratch(QStringLiteral("first"))).canonicalPath() + QStringLiteral("/data");
    EXPECT_EQ(AppPaths::appSupportDirectory(), expected);

    ASSERT_TRUE(QDir::setCurrent(scratch(QStringLiteral("second"))));
    EXPECT_EQ(AppPaths::appSupportDirectory(), expected);
    EXPECT_EQ(AppPaths::payloadsDirectory(), expected + QStringLiteral("/payloads"));
    EXPECT_TRUE(QDir::isAbsolutePath(AppPaths::payloadsDirectory()));
    EXPECT_FALSE(QFileInfo::exists(scratch(QStringLiteral("second/data"))));
}

TEST_F(AppPathsTest, WithoutOverrideTheUserDataFolderIsUsed)
{
    struct Case
    {
        const char* name;
        QByteArray dataOverride; // null = unset
        QByteArray xdgDataHome; // null = unset
        QString expected;
    };
    const QString home = scratch(QStringLiteral("home"));
    const QString xdg = scratch(QStringLiteral("xdg"));
    qputenv("HOME", home.toUtf8());
    // An empty override counts as unset. A relative XDG_DATA_HOME is ignored and falls back to
    // HOME/.local/share.
    const Case cases[] = {
        { "xdg set", QByteArray(), xdg.toUtf8(), xdg + QStringLiteral("/Vellisent") },
        { "empty override", QByteArray(""), xdg.toUtf8(), xdg + QStringLiteral("/Vellisent") },
        { "xdg unset", QByteArray(), QByteArray(),
            home + QStringLiteral("/.local/share/Vellisent") },
        { "relative xdg ignored", QByteArray(), QByteArray("relative/data"),
            home + QStringLiteral("/.local/share/Vellisent") },
    };
    for (const Case& c : cases) {
        setOrUnset("VELLISENT_DATA_DIR", c.dataOverride);
        setOrUnset("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(AppPaths::appSupportDirectory(), c.expected) << c.name;
        // Asking for the folder also creates it, so the expected path must exist as a directory
        // after each call.
        EXPECT_TRUE(QFileInfo(c.expected).isDir()) << c.name;
    }
}

// Everything that lives under the per-user config folder finds it the same way, so the settings
// and the autostart entry cannot end up in different places.
TEST_F(AppPathsTest, ConfigFolderIsResolvedOnceForSettingsAndAutostart)
{
    const QString home = scratch(QStringLiteral("home"));
    const QString xdg = scratch(QStringLiteral("config"));
    qputenv("HOME", home.toUtf8());
    const struct
    {
        const char* name;
        QByteArray xdgConfigHome;
        QString expected;
    } cases[] = {
        { "absolute", xdg.toUtf8(), xdg },
        { "unset", QByteArray(), home + QStringLiteral("/.config") },
        { "relative ignored", QByteArray("relative/config"), home + QStringLiteral("/.config") },
    };
    for (const auto& c : cases) {
        // Tags every failure inside the loop with the case name, since all three assertions share
        // it.
        SCOPED_TRACE(c.name);
        setOrUnset("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(AppPaths::configHome(), c.expected);
        EXPECT_EQ(JsonDefaultsStore::standardFilePath(),
            c.expected + QStringLiteral("/Vellisent/defaults.json"));
        EXPECT_EQ(LaunchAtLoginService::autostartEntryPath(),
            c.expected + QStringLiteral("/autostart/vellisent.desktop"));
    }
}

TEST_F(AppPathsTest, ExistingFolderKeepsItsModeAndDeletedPayloadsFolderIsRecreated)
{
    const QString target = scratch(QStringLiteral("shared"));
    ASSERT_TRUE(QDir().mkpath(target));
    // Sets 0755 beforehand, so the check below shows that an existing folder is left alone and not
    // tightened to 0700.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0755), 0);
    qputenv("VELLISENT_DATA_DIR", target.toUtf8());

    const QString payloads = AppPaths::payloadsDirectory();
    EXPECT_EQ(modeOf(target), 0755u);
    ASSERT_TRUE(QDir(payloads).removeRecursively());

    // After the folder is deleted, a second call returns the same path and makes the folder again,
    // so the folder is ensured on every call, not just the first.
    EXPECT_EQ(AppPaths::payloadsDirectory(), payloads);
    EXPECT_TRUE(QFileInfo(payloads).isDir());
}

TEST_F(AppPathsTest, FolderBlockedByAFileIsNotReportedButNotCreatedEither)
{
    const QString blocker = scratch(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("VELLISENT_DATA_DIR", (blocker + QStringLiteral("/data")).toUtf8());

    // A regular file sits where a parent folder should be. The path is still returned, and
    // ensureDirectory reports failure instead of replacing the file.
    EXPECT_EQ(AppPaths::payloadsDirectory(), blocker + QStringLiteral("/data/payloads"));
    EXPECT_TRUE(QFileInfo(blocker).isFile());
    EXPECT_FALSE(AppPaths::ensureDirectory(blocker + QStringLiteral("/data")));
}

TEST(AppLogTest, CategoriesAreNamedAndKeepDebugOffByDefault)
{
    const struct
    {
        const QLoggingCategory& category;
        const char* name;
    } cases[] = {
        { AppLog::clipboard(), "Vellisent.clipboard" },
        { AppLog::hotkey(), "Vellisent.hotkey" },
        { AppLog::database(), "Vellisent.database" },
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.category.categoryName(), c.name);
        // Debug output is off by default while critical messages stay on, and each category is
        // checked by its exact name.
        EXPECT_FALSE(c.category.isDebugEnabled()) << c.name;
        EXPECT_TRUE(c.category.isCriticalEnabled()) << c.name;
    }
}

} // namespace
