#include "App/SingleInstanceLock.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SingleInstanceLockTest, OnlyOneHolderPerDataDirectoryUntilItLetsGo)
{
    QTemporaryDir dataDir;
    QTemporaryDir otherDir;

    auto first = std::make_unique<SingleInstanceLock>(dataDir.path());
    ASSERT_TRUE(first->tryLock());
    EXPECT_TRUE(first->tryLock()) << "asking again while holding it is not a conflict";
    EXPECT_TRUE(QFileInfo::exists(dataDir.path() + "/vellisent.lock"));

    SingleInstanceLock second(dataDir.path());
    EXPECT_FALSE(second.tryLock());
    EXPECT_FALSE(second.isLocked());

    SingleInstanceLock elsewhere(otherDir.path());
    EXPECT_TRUE(elsewhere.tryLock()) << "another data directory is another history";

    first.reset();
    EXPECT_FALSE(QFileInfo::exists(dataDir.path() + "/vellisent.lock"));
    EXPECT_TRUE(second.tryLock());
}

} // namespace
