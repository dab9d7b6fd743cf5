/*
 * Tests LaunchAtLoginService::apply, which registers or unregisters the program in the user's
 * autostart folder and returns a message or an error. parseExec and readEntry read the written
 * entries back independently of the service, so Exec is checked by parsing rather than by
 * comparing text. The fixture requires a private XDG_CONFIG_HOME and removes the autostart folder
 * before and after each test. The cases cover awkward program paths, a real cmake install,
 * candidates that are not installed executables, and locations that cannot be written.
 */
#include "App/LaunchAtLoginService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Reads an Exec value back the way a session manager does: string escapes first, then the
// quoting rules of the Desktop Entry format, then the "%%" field-code escape.
QStringList parseExec(const QString& value)
{
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            if (next == u's')
                unescaped += u' ';
            else if (next == u'n')
                unescaped += u'\n';
            else if (next == u't')
                unescaped += u'\t';
            else if (next == u'r')
                unescaped += u'\r';
            else if (next == u'\\')
                unescaped += u'\\';
            else
                unescaped += QStringLiteral("\\") + next;
        } else {
            unescaped += value[i];
        }
    }

    // Second pass: only unquoted spaces separate arguments. Inside quotes a backslash takes the
    // next character literally, so "/q\"uote/bin/v" in quotes yields /q"uote/bin/v. haveArg lets a
    // quoted empty string still count as an argument.
    QStringList args;
    QString current;
    bool inQuotes = false;
    bool haveArg = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (inQuotes) {
            if (c == u'\\' && i + 1 < unescaped.size()) {
                current += unescaped[++i];
            } else if (c == u'"') {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            inQuotes = true;
            haveArg = true;
        } else if (c == u' ') {
            if (haveArg)
                args << current;
            current.clear();
            haveArg = false;
        } else {
            current += c;
            haveArg = true;
        }
    }
    if (haveArg)
        args << current;
    // Done after splitting, so "%%u" becomes "%u" while other percent sequences such as "%f" pass
    // through unchanged.
    for (QString& arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

// Splits each line at its first '=': "Exec=a=b" gives key Exec and value a=b. Lines without '=',
// or starting with it, are skipped, the group header among them. A repeated key keeps its last
// value. The first line must be the group header, and a file that cannot be opened fails the test
// and yields no keys.
QMap<QString, QString> readEntry(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QMap<QString, QString> keys;
    const QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.value(0), "[Desktop Entry]");
    for (const QByteArray& line : lines) {
        const int eq = line.indexOf('=');
        if (eq > 0)
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}

// Creates the parent folders and a shell stub readable, writable and executable by the owner only;
// returns the path it was given.
QString makeExecutable(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

class LaunchAtLoginServiceTest : public ::testing::Test
{
protected:
    // The assertion keeps the removals below out of a real user's config. Removing the entry and
    // then its whole folder starts every test with no autostart folder, which the not-installed
    // test relies on.
    void SetUp() override
    {
        ASSERT_TRUE(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
            << "runs under with-display.sh, which gives it a private config folder";
        QFile::remove(LaunchAtLoginService::autostartEntryPath());
        QDir(QFileInfo(LaunchAtLoginService::autostartEntryPath()).absolutePath())
            .removeRecursively();
    }
    // Clears again so no entry or blocking file outlives a test.
    void TearDown() override { SetUp(); }

    // Parent of the stub executables; each test builds its paths under it.
    QTemporaryDir programs;
};

TEST_F(LaunchAtLoginServiceTest, EntryStartsExactlyTheProgramWhateverItsPathHoldsAndGoesAway)
{
    // Each name is appended to the temporary folder, so the stub's full path holds spaces, quotes,
    // shell syntax, backslashes, percent codes, control characters and non-ASCII.
    const QStringList names = {
        QStringLiteral("/opt/My Apps/bin/vellisent"),
        QStringLiteral("/q\"uote/bin/v"),
        QStringLiteral("/$HOME/`id`/bin/v"),
        QStringLiteral("/back\\slash/bin/v"),
        QStringLiteral("/percent %f %%u/bin/v"),
        QStringLiteral("/tab\tand\nnewline/bin/v"),
        QStringLiteral("/späce ünïcode;&|<>*?#()~'/bin/v"),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QString program = makeExecutable(programs.path() + name);

        const auto on = LaunchAtLoginService::apply(true, program);
        ASSERT_TRUE(on.ok()) << qPrintable(on.error().message());
        EXPECT_EQ(on.value(), "Launch at login enabled.");

        const QString entry = LaunchAtLoginService::autostartEntryPath();
        EXPECT_EQ(entry, qEnvironmentVariable("XDG_CONFIG_HOME") + "/autostart/vellisent.desktop");
        const auto keys = readEntry(entry);
        EXPECT_EQ(keys.value("Type"), "Application");
        EXPECT_EQ(keys.value("Name"), "Vellisent");
        EXPECT_EQ(keys.value("Terminal"), "false");
        EXPECT_EQ(keys.value("Icon"), "vellisent");
        // The whole Exec value must parse back to exactly one argument equal to the program's
        // path.
        EXPECT_EQ(parseExec(keys.value("Exec")), QStringList { program });
        // The entry must not be writable by group or others.
        EXPECT_FALSE(QFileInfo(entry).permissions() & QFileDevice::WriteOther);
        EXPECT_FALSE(QFileInfo(entry).permissions() & QFileDevice::WriteGroup);

        const auto off = LaunchAtLoginService::apply(false, program);
        ASSERT_TRUE(off.ok());
        EXPECT_EQ(off.value(), "Launch at login disabled.");
        EXPECT_FALSE(QFileInfo::exists(entry));

        // A second disable finds no entry and must still succeed with the same message.
        const auto offAgain = LaunchAtLoginService::apply(false, program);
        ASSERT_TRUE(offAgain.ok()) << "unregistering what is not registered is not an error";
        EXPECT_EQ(offAgain.value(), "Launch at login disabled.");
    }
}

// The file's bytes, or an empty array when it cannot be opened.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// `cmake --install` into a fresh prefix (with a space in it): the program, a valid menu entry
// that starts exactly it, and the hicolor icon its name points to; the installed copy then
// registers for login with the same icon.
TEST_F(LaunchAtLoginServiceTest, InstallPutsTheMenuEntryAndIconWhereMenusAndAutostartFindThem)
{
    QTemporaryDir root;
    // The space in the prefix makes the installed program's path need quoting in the menu entry's
    // Exec.
    const QString prefix = root.path() + "/My Apps";
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // Installs the build folder that VELLISENT_BUILD_DIR names with the cmake that
    // VELLISENT_CMAKE_COMMAND names; merged channels put any install error in the failure message.
    install.start(QStringLiteral(VELLISENT_CMAKE_COMMAND),
        { "--install", QStringLiteral(VELLISENT_BUILD_DIR), "--prefix", prefix });
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().constData();

    const QString program = prefix + "/bin/vellisent";
    EXPECT_TRUE(QFileInfo(program).isExecutable());
    const QString menuEntry = prefix + "/share/applications/vellisent.desktop";
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start("desktop-file-validate", { menuEntry });
    ASSERT_TRUE(validate.waitForFinished(30000));
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAll(), "") << "no errors, warnings or hints";
    const auto keys = readEntry(menuEntry);
    EXPECT_EQ(keys.value("Type"), "Application");
    EXPECT_EQ(keys.value("Name"), "Vellisent");
    EXPECT_TRUE(keys.value("Categories").split(';').contains("Utility"));
    EXPECT_EQ(parseExec(keys.value("Exec")), QStringList { program });

    // The icon is found through the entry's Icon key, so the key must match the file's name under
    // hicolor/scalable/apps.
    const QString icon
        = prefix + "/share/icons/hicolor/scalable/apps/" + keys.value("Icon") + ".svg";
    EXPECT_TRUE(QSvgRenderer(icon).isValid()) << qPrintable(icon);
    // The same picture as the tray's, whose contrast the tray test checks.
    EXPECT_EQ(contents(icon),
        contents(QStringLiteral(VELLISENT_TEST_SOURCE_DIR "/../src/App/resources/vellisent.svg")));

    // Registering the installed copy must give an autostart entry whose icon matches the menu
    // entry's.
    const auto on = LaunchAtLoginService::apply(true, program);
    ASSERT_TRUE(on.ok()) << qPrintable(on.error().message());
    EXPECT_EQ(on.value(), "Launch at login enabled.");
    EXPECT_EQ(
        readEntry(LaunchAtLoginService::autostartEntryPath()).value("Icon"), keys.value("Icon"));
}

TEST_F(LaunchAtLoginServiceTest, ProgramThatIsNotAnInstalledExecutableOnlySavesTheChoice)
{
    // An existing file without the executable bit.
    QFile plain(programs.path() + "/bin/not-executable");
    ASSERT_TRUE(QDir().mkpath(programs.path() + "/bin"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A working program, but started from where it was built, not from where it is installed.
    const QString built = makeExecutable(programs.path() + "/build/src/vellisent");

    // An empty path, a relative path, a missing file, a non-executable file, a folder and an
    // executable under build/src. Each must report only a saved choice, whether enabling or
    // disabling, and must never create the autostart folder.
    const QStringList candidates = { QString(), QStringLiteral("build/src/vellisent"),
        programs.path() + "/bin/missing", plain.fileName(), programs.path() + "/bin", built };
    for (const QString& candidate : candidates) {
        SCOPED_TRACE(candidate.toStdString());
        for (const bool enabled : { true, false }) {
            const auto result = LaunchAtLoginService::apply(enabled, candidate);
            ASSERT_TRUE(result.ok());
            EXPECT_EQ(result.value(),
                "Launch at login is saved, but desktop registration requires running the "
                "installed program.");
        }
        EXPECT_FALSE(
            QFileInfo::exists(QFileInfo(LaunchAtLoginService::autostartEntryPath()).path()));
    }

    // This test program runs from the build folder, as the program does before it is installed.
    const auto running = LaunchAtLoginService::apply(true);
    ASSERT_TRUE(running.ok());
    EXPECT_EQ(running.value(),
        "Launch at login is saved, but desktop registration requires running the installed "
        "program.");
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(LaunchAtLoginService::autostartEntryPath()).path()));
}

TEST_F(LaunchAtLoginServiceTest, UnwritableLocationIsReportedAsAFailure)
{
    const QString program = makeExecutable(programs.path() + "/bin/vellisent");
    const QString autostart = QFileInfo(LaunchAtLoginService::autostartEntryPath()).path();

    // A plain file where the folder should be: nothing can be registered.
    QFile blocker(autostart);
    // A file at the autostart folder's path keeps the folder from being created, so enabling must
    // fail with a message.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto on = LaunchAtLoginService::apply(true, program);
    ASSERT_FALSE(on.ok());
    EXPECT_FALSE(on.error().message().isEmpty());
    // Removed so the next case can create the folder.
    QFile::remove(autostart);

    // A folder where the entry should be: it cannot be removed, so disabling must not claim it.
    ASSERT_TRUE(QDir().mkpath(LaunchAtLoginService::autostartEntryPath() + "/child"));
    // A non-empty folder at the entry's path cannot be removed as a file, so disabling must report
    // an error rather than success.
    const auto off = LaunchAtLoginService::apply(false, program);
    ASSERT_FALSE(off.ok());
    EXPECT_FALSE(off.error().message().isEmpty());
}

} // namespace
