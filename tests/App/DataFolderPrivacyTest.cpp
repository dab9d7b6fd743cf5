#include "App/DataFolderPrivacy.h"

#include "Data/Payloads/PayloadStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0u;
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// A payloads folder left open to everyone is closed like the data folder around it; one the
// user made a link to a folder elsewhere is theirs, and neither it nor its target changes.
TEST(DataFolderPrivacyTest, APlainPayloadsFolderIsMadeOwnerOnlyALinkedOneIsLeftAlone)
{
    struct Case
    {
        const char* label;
        bool linked;
        unsigned expectedTarget;
        bool named;
    };
    const Case cases[] = {
        { "plain folder", false, 0700, true },
        { "linked folder", true, 0777, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir data;
        QTemporaryDir elsewhere;
        ASSERT_TRUE(data.isValid() && elsewhere.isValid());
        const QString payloads = data.filePath(QStringLiteral("payloads"));
        const QString target = c.linked ? elsewhere.path() : payloads;
        if (c.linked) {
            ASSERT_TRUE(QFile::link(elsewhere.path(), payloads));
        } else {
            ASSERT_TRUE(QDir().mkdir(payloads));
        }
        ASSERT_TRUE(setMode(target, 0777));
        ASSERT_TRUE(setMode(data.path(), 0777));
        const PayloadStore store(payloads);

        const QStringList changed = DataFolderPrivacy::tightenModes(data.path(), store);
        EXPECT_EQ(modeOf(data.path()), 0700u);
        EXPECT_EQ(modeOf(target), c.expectedTarget);
        EXPECT_EQ(changed.contains(QStringLiteral("payloads folder 0777 -> 0700")), c.named)
            << qPrintable(changed.join(QStringLiteral(", ")));
        // Once private, a second start finds nothing to change.
        EXPECT_TRUE(DataFolderPrivacy::tightenModes(data.path(), store).isEmpty());
    }
}
