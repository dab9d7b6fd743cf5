/*
 * Checks the lock that keeps a second copy of the program off the same data folder. A
 * SingleInstanceLock holds vellisent.lock in its folder until the object is destroyed, which
 * removes the file and lets another holder in. tryLock answers true or false. acquire reports an
 * Outcome and, when it fails, a failureMessage that names the path and the system's reason. A lock
 * file whose recorded process has ended is taken over rather than being read as another running
 * copy.
 */
#include "App/SingleInstanceLock.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SingleInstanceLockTest, OnlyOneHolderPerDataDirectoryUntilItLetsGo)
{
    QTemporaryDir dataDir;
    QTemporaryDir otherDir;
    // Sets a loose 022 mask, so owner-only permissions on the lock file must come from the lock
    // itself. umask returns the old mask, which is kept so it can be put back.
    const mode_t umaskBefore = ::umask(022);

    auto first = std::make_unique<SingleInstanceLock>(dataDir.path());
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock()) << "asking again while holding it is not a conflict";
    EXPECT_TRUE(QFileInfo::exists(dataDir.path() + "/vellisent.lock"));
    // 0x0077 covers the group and other read, write and execute flags of QFileDevice::Permissions,
    // so the masked value must be empty.
    EXPECT_EQ(QFileInfo(dataDir.path() + "/vellisent.lock").permissions() & 0x0077,
        QFileDevice::Permissions())
        << "owner-only, whatever the umask";

    SingleInstanceLock second(dataDir.path());
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());

    SingleInstanceLock elsewhere(otherDir.path());
    EXPECT_TRUE(elsewhere.tryLock()) << "another data directory is another history";

    // umask returns the mask it replaces. Getting 022 back proves that taking the lock left the
    // process's mask as the test set it, and the same call restores the original mask.
    EXPECT_EQ(::umask(umaskBefore), mode_t(022)) << "the mask is the process's again";

    // Destroying the holder releases the lock and deletes the file. The same second object that
    // was refused can then take it.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(dataDir.path() + "/vellisent.lock"));
    EXPECT_TRUE(second.tryLock());
}

TEST(SingleInstanceLockTest, ALockThatCannotBeMadeSaysWhereAndWhyInsteadOfClaimingAnotherCopy)
{
    QTemporaryDir scratch;
    QFile blocker(scratch.path() + "/file");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QTemporaryDir readOnly;
    ASSERT_TRUE(
        QFile::setPermissions(readOnly.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    struct Case
    {
        const char* name;
        QString directory;
        QString reason;
    };
    QList<Case> cases = {
        { "under /proc", "/proc/vellisent-test", "No such file or directory" },
        { "under a file", blocker.fileName() + "/data", "Not a directory" },
    };
    // The permission case runs only for a non-root user, because root can write into a read-only
    // folder anyway.
    if (::geteuid() != 0) {
        cases.append({ "unwritable folder", readOnly.path(), "Permission denied" });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SingleInstanceLock lock(c.directory);
        EXPECT_EQ(lock.acquire(), SingleInstanceLock::Outcome::failed);
        EXPECT_EQ(lock.failureMessage(),
            QStringLiteral("Vellisent cannot create its lock file %1/vellisent.lock: %2.")
                .arg(c.directory, c.reason));
    }
    // Gives the owner write permission back before the temporary folder is removed at the end of
    // its scope.
    QFile::setPermissions(
        readOnly.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(SingleInstanceLockTest, ALockLeftByAKilledCopyIsTakenOver)
{
    QTemporaryDir dataDir;
    // Starts a process and kills it, so the lock file can name the pid of a process that has
    // ended.
    QProcess gone;
    gone.start("sleep", { "60" });
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 pid = gone.processId();
    gone.kill();
    ASSERT_TRUE(gone.waitForFinished());
    QFile stale(dataDir.path() + "/vellisent.lock");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    // Writes a three-line lock file: the ended pid, the program's name and this machine's host
    // name. Only the pid marks it as stale.
    stale.write(
        QByteArray::number(pid) + "\nvellisent\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    SingleInstanceLock lock(dataDir.path());
    EXPECT_EQ(lock.acquire(), SingleInstanceLock::Outcome::acquired);
}

} // namespace
