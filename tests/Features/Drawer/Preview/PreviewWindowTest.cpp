/*
 * Tests the preview windows: the size rule for a new window, the one image window that is reused
 * at a size the user set, and the document window that stays apart from it and names the file's
 * extension. Both controllers are reached through shared(), so a window made in one test is the
 * same one seen by the next. The previews lay out or load after show() returns, so each check
 * waits with runUntil or qWaitForWindowExposed before reading the content.
 */
#include "Features/Drawer/Preview/DocumentPreviewWindowController.h"
#include "Features/Drawer/Preview/FilePreview.h"
#include "Features/Drawer/Preview/ImagePreviewWindowController.h"
#include "Features/Drawer/Preview/LargeDocumentPreview.h"
#include "Features/Drawer/Preview/LargeImagePreview.h"
#include "Support/RunUntil.h"

#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A plain filled picture; only its dimensions matter to these tests.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// Finds a child of type T anywhere under the window, or null when there is none.
template<typename T> T* contentOf(QWidget* window)
{
    return window->findChild<T*>();
}

} // namespace

TEST(PreviewWindow, SizeRuleOfANewWindow)
{
    struct Case
    {
        std::optional<QRect> available;
        QSize size;
    };
    // Each case pairs the available screen area with the expected first size. Width stops at 980:
    // a 1000-wide screen gives 820, while 1512 and 1600 wide both give 980, and no screen at all
    // gives 980 by 656.
    for (const Case& c : { Case { QRect(0, 0, 1000, 700), { 820, 574 } },
             Case { QRect(0, 25, 1512, 944), { 980, 760 } }, Case { std::nullopt, { 980, 656 } },
             Case { QRect(0, 0, 1600, 900), { 980, 738 } } })
        EXPECT_EQ(PreviewWindowController::initialSize(c.available), c.size);
}

TEST(PreviewWindow, OneImageWindowIsReusedAtTheUsersSize)
{
    auto& images = ImagePreviewWindowController::shared();
    images.show(picture(300, 200), QStringLiteral("Image 300×200"));
    QWidget* window = images.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Image 300×200"));
    EXPECT_GE(window->minimumWidth(), 420);
    EXPECT_GE(window->minimumHeight(), 320);
    auto* large = contentOf<LargeImagePreview>(window);
    ASSERT_TRUE(large);
    // The trailing text gives the picture's dimensions joined by a plain x.
    EXPECT_EQ(large->trailingText(), QStringLiteral("300 x 200"));
    // A small picture is enlarged to the whole area; nothing scrolls.
    ASSERT_TRUE(runUntil(
        [&] {
            // Equal content and viewport sizes mean the picture was scaled up to fill the area,
            // leaving nothing to scroll.
            return large->scrollArea()->widget()->size() == large->scrollArea()->viewport()->size();
        },
        5000));

    // The resize stands for a size the user chose; the next show must reopen the same window at
    // that size rather than fit it to the larger picture.
    window->resize(600, 400);
    window->close();
    images.show(picture(3000, 2000), QStringLiteral("Image 3000×2000"));
    EXPECT_EQ(images.window(), window) << "the same window comes back";
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(600, 400));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Image 3000×2000"));
    // The content is replaced after show, so the check polls until the new picture's text appears.
    ASSERT_TRUE(runUntil(
        [&] {
            return contentOf<LargeImagePreview>(window)
                && contentOf<LargeImagePreview>(window)->trailingText()
                == QStringLiteral("3000 x 2000");
        },
        5000));
    // A large picture keeps its size and scrolls.
    ASSERT_TRUE(runUntil(
        [&] {
            return contentOf<LargeImagePreview>(window)->scrollArea()->widget()->size()
                == QSize(3000, 2000);
        },
        5000));
    // A single LargeImagePreview child shows the previous content was removed, not left beside the
    // new one.
    EXPECT_EQ(window->findChildren<LargeImagePreview*>().size(), 1) << "the old content is gone";
}

TEST(PreviewWindow, DocumentWindowIsSeparateAndNamesTheExtension)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("hello");
    file.close();

    // An image window is opened first, to show that a document neither reuses it nor changes its
    // title.
    ImagePreviewWindowController::shared().show(picture(10, 10), QStringLiteral("Image"));
    DocumentPreviewWindowController::shared().show(
        QUrl::fromLocalFile(path), QStringLiteral("report.txt"));
    QWidget* window = DocumentPreviewWindowController::shared().window();
    ASSERT_TRUE(window);
    EXPECT_NE(window, ImagePreviewWindowController::shared().window());
    EXPECT_EQ(
        ImagePreviewWindowController::shared().window()->windowTitle(), QStringLiteral("Image"));
    auto* large = contentOf<LargeDocumentPreview>(window);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->trailingText(), QStringLiteral("TXT"));
    // The text preview loads after show, so its kind is polled until it becomes text.
    ASSERT_TRUE(
        runUntil([&] { return large->filePreview()->kind() == FilePreview::Kind::text; }, 5000));

    // The extension comes back in upper case; a name with no suffix gives an empty string.
    EXPECT_EQ(
        LargeDocumentPreview::extensionText(QUrl::fromLocalFile(QStringLiteral("/x/report.pdf"))),
        QStringLiteral("PDF"));
    EXPECT_EQ(LargeDocumentPreview::extensionText(QUrl::fromLocalFile(QStringLiteral("/x/README"))),
        QString());
}
