#include "Platform/GstRegistryFile.h"

#include "Platform/RendererSandbox.h"
#include "Support/SavedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// GStreamer's list of plug-ins, which renderers share through the program's cache folder: which
// file the program lets them read, and what a renderer may do with it and beside it.

namespace {

// How GStreamer's list begins: its mark and its format's version.
const QByteArray kListHead = QByteArray("\xc0\xde\xf0\x0d", 4) + "1.12.0";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class GstRegistryFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_cache.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cache.path()));
        const std::optional<GstRegistryFile> registry = GstRegistryFile::forRenderers();
        if (!registry)
            GTEST_SKIP() << "GStreamer's plug-ins are not installed";
        m_path = registry->path;
        EXPECT_FALSE(registry->ready);
        EXPECT_TRUE(m_path.startsWith(GstRegistryFile::folder() + QLatin1Char('/')));
    }

    QTemporaryDir m_cache;
    SavedEnvironment m_saved { "XDG_CACHE_HOME" };
    QString m_path;
};

} // namespace

TEST_F(GstRegistryFileTest, OnlyAListThatLooksLikeGStreamersIsReadAndTheRestIsCleared)
{
    const QByteArray sound = kListHead + QByteArray(4096, '\0');
    const QString elsewhere = m_cache.filePath(QStringLiteral("elsewhere.bin"));
    writeFile(elsewhere, sound);
    struct Case
    {
        const char* name;
        std::function<void()> make;
        bool ready;
    };
    const Case cases[] = {
        { "GStreamer's list", [&] { writeFile(m_path, sound); }, true },
        { "another kind of file", [&] { writeFile(m_path, QByteArray(4096, 'x')); }, false },
        { "the mark alone", [&] { writeFile(m_path, kListHead); }, false },
        { "a link to a list", [&] { QFile::link(elsewhere, m_path); }, false },
        { "a second name of a list",
            [&] { ::link(QFile::encodeName(elsewhere), QFile::encodeName(m_path)); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_path);
        // A list of another plug-in set, and one a renderer left half-written.
        const QString stale = GstRegistryFile::folder() + QStringLiteral("/registry-0123.bin");
        const QString unfinished = m_path + QStringLiteral(".tmpAbC123");
        writeFile(stale, sound);
        writeFile(unfinished, sound);
        c.make();

        const std::optional<GstRegistryFile> registry = GstRegistryFile::forRenderers();
        ASSERT_TRUE(registry);
        EXPECT_EQ(registry->path, m_path);
        EXPECT_EQ(registry->ready, c.ready);
        // Only once a list must be written anew are the others cleared, the unsound one with
        // them; a ready list is left as it is.
        EXPECT_EQ(QFileInfo::exists(m_path) || QFileInfo(m_path).isSymLink(), c.ready);
        EXPECT_EQ(QFileInfo::exists(stale), c.ready);
        EXPECT_EQ(QFileInfo::exists(unfinished), c.ready);
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere)) << "only the lists' folder is cleared";
}

TEST_F(GstRegistryFileTest, ARendererWritesAMissingListOnceAndThenOnlyReadsThatFile)
{
    if (::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) < 1)
        GTEST_SKIP() << "no Landlock on this kernel";
    const QByteArray path = QFile::encodeName(m_path);
    const QByteArray beside = QFile::encodeName(GstRegistryFile::folder() + "/plugin.so");
    const QByteArray temporary = path + ".tmpXyZ789";

    // What a sandboxed child could do, one bit each: read the list, write it, read beside it,
    // and write it as GStreamer does (a file beside it, renamed into place).
    const auto tryInSandbox = [&](QStringList* environment) {
        // As the program starts renderers: with a /tmp of its own, where the test's cache lies.
        RendererSandbox::Options options;
        options.mayStartProcesses = true;
        RendererSandbox sandbox(options);
        if (environment)
            *environment = sandbox.environmentList();
        const pid_t child = sandbox.forkIntoNamespaces();
        if (child == 0) {
            ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
            if (!sandbox.enterInChild())
                ::_exit(255);
            int done = 0;
            int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            done |= fd >= 0 ? 1 : 0;
            if (fd >= 0)
                ::close(fd);
            fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
            done |= fd >= 0 ? 2 : 0;
            if (fd >= 0)
                ::close(fd);
            fd = ::open(beside.constData(), O_RDONLY | O_CLOEXEC);
            done |= fd >= 0 ? 4 : 0;
            if (fd >= 0)
                ::close(fd);
            fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const char list[] = "\xc0\xde\xf0\x0d"
                                    "1.12.0";
                char block[4096] {};
                bool whole = ::write(fd, list, sizeof list - 1) == ssize_t(sizeof list - 1)
                    && ::write(fd, block, sizeof block) == ssize_t(sizeof block);
                ::close(fd);
                if (whole && ::rename(temporary.constData(), path.constData()) == 0)
                    done |= 8;
            }
            ::_exit(done);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };

    writeFile(QString::fromLocal8Bit(beside), "not a plug-in");
    QStringList environment;
    // No list yet: the renderer may write one.
    EXPECT_EQ(tryInSandbox(&environment) & 8, 8);
    EXPECT_TRUE(environment.contains(QStringLiteral("GST_REGISTRY=") + m_path));
    EXPECT_FALSE(environment.contains(QStringLiteral("GST_REGISTRY_UPDATE=no")));
    ASSERT_TRUE(GstRegistryFile::forRenderers()->ready);

    // Written: every later renderer reads it, without listing the plug-ins again, and may
    // neither change it nor read anything else in its folder.
    EXPECT_EQ(tryInSandbox(&environment), 1);
    EXPECT_TRUE(environment.contains(QStringLiteral("GST_REGISTRY=") + m_path));
    EXPECT_TRUE(environment.contains(QStringLiteral("GST_REGISTRY_UPDATE=no")));
}
