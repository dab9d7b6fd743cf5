#include "Features/Drawer/Preview/ClickableFilePreview.h"
#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"
#include "Features/Drawer/Preview/FileInfoCard.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/LargeDocumentPreview.h"
#include "Support/ClipFixtures.h"
#include "Support/RealInput.h"
#include "Support/RunUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// A copied file removed after it was copied: its expand button, clicked for real, opens the
// window on what the pane shows: the card the pane read (saying the file is gone), or the
// placeholder when the file was gone before the pane ever read it.
TEST(MissingFilePreviewTest, TheExpandButtonOfAGoneFileOpensWhatThePaneShows)
{
    struct Case
    {
        const char* label;
        bool readBeforeRemoval;
        FilePreview::Kind shown;
    };
    const Case cases[] = {
        { "gone after the pane read it", true, FilePreview::Kind::card },
        { "gone before", false, FilePreview::Kind::unavailable },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("quarterly.zip"));
        if (c.readBeforeRemoval) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("PK\x03\x04 the start of an archive");
        }
        ClipContentPreview preview(clipOf(ClipType::document, path), {});
        preview.resize(388, 240);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        auto* clickable = qobject_cast<ClickableFilePreview*>(preview.content());
        ASSERT_TRUE(clickable);
        ASSERT_TRUE(runUntil(
            [&] { return clickable->filePreview()->kind() != FilePreview::Kind::loading; }, 10000));
        ASSERT_EQ(clickable->filePreview()->kind(), c.shown);
        QFile::remove(path);

        ASSERT_TRUE(realinput::click(clickable));
        auto& windows = DocumentPreviewWindowController::shared();
        ASSERT_TRUE(
            runUntil([&] { return windows.window() && windows.window()->isVisible(); }, 10000));
        // The newest content: the window is reused, and the one before goes later.
        const auto contents = windows.window()->findChildren<LargeDocumentPreview*>();
        ASSERT_FALSE(contents.isEmpty());
        LargeDocumentPreview* large = contents.last();
        ASSERT_TRUE(runUntil(
            [&] { return large->filePreview()->kind() != FilePreview::Kind::loading; }, 10000));
        EXPECT_EQ(large->filePreview()->kind(), c.shown);
        if (c.shown == FilePreview::Kind::card) {
            auto* card = qobject_cast<FileInfoCard*>(large->filePreview()->content());
            ASSERT_TRUE(card);
            EXPECT_EQ(card->facts().name, QStringLiteral("quarterly.zip"));
        }
        windows.window()->close();
    }
}
