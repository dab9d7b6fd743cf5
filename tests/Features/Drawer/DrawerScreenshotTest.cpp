#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipThumbnailCache.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/DrawerView.h"

#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The drawer with a dozen clips of every kind, painted in both themes. Setting
// VELLISENT_SCREENSHOT_DIR keeps the pictures (docs/drawer-day.png, docs/drawer-night.png).
class DrawerScreenshotTest : public ::testing::Test
{
protected:
    QString picture(const QString& name, QSize size, QColor from, QColor to)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        painter.setPen(QPen(Qt::white, size.height() / 12));
        painter.drawEllipse(
            QPoint(size.width() / 3, size.height() / 2), size.height() / 4, size.height() / 4);
        painter.end();
        const QString path = f.dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }

    ClipItem mediaPayload(const QString& path)
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        clip.createdAt = ClipItem::now();
        clip.type = ClipType::media;
        clip.payloadPath = path;
        clip.sourceApp = QStringLiteral("Screenshot");
        clip.contentHash = QString(64, QLatin1Char('a'));
        EXPECT_TRUE(f.monitor->repository().insert(clip).ok());
        return clip;
    }

    void fill()
    {
        f.add(ClipType::document,
            QStringLiteral("/home/user/projects/quarterly/final-report-2026.pdf"),
            QStringLiteral("Files"));
        f.add(ClipType::media, QStringLiteral("/home/user/Videos/holiday-clip.mp4"),
            QStringLiteral("Files"));
        f.add(ClipType::html, QStringLiteral("<b>Release notes</b> for version 2.4"),
            QStringLiteral("Firefox"));
        f.add(ClipType::text, QStringLiteral("ssh deploy@build-03 -p 2222"),
            QStringLiteral("Terminal"));
        mediaPayload(picture(QStringLiteral("shot.png"), QSize(640, 400), QColor(64, 120, 170),
            QColor(200, 120, 90)));
        f.add(ClipType::rtf, QStringLiteral("Meeting agenda: budget, hiring, roadmap"),
            QStringLiteral("Writer"));
        f.add(ClipType::media,
            picture(QStringLiteral("photo.png"), QSize(300, 300), QColor(90, 150, 90),
                QColor(30, 60, 40)),
            QStringLiteral("Files"));
        f.add(ClipType::text, QStringLiteral("The quick brown fox jumps over the lazy dog"),
            QStringLiteral("Editor"));
        f.add(ClipType::document, QStringLiteral("/home/user/Downloads/invoice-8812.odt"));
        f.add(ClipType::text, QStringLiteral("https://example.org/articles/2026/clipboard-tips"),
            QStringLiteral("Firefox"));
        f.add(ClipType::text, QStringLiteral("42 Harbour Street, Lisbon"), QStringLiteral("Maps"));
        f.add(ClipType::text, QStringLiteral("Thanks, see you at 3 pm!"), QStringLiteral("Chat"));
        f.monitor->refresh();
    }

    DrawerTestFixture f;
    DrawerSelectionResetSignal reset;
};

TEST_F(DrawerScreenshotTest, BothThemesPaintTheWholeDrawer)
{
    fill();
    DrawerView view(
        *f.monitor, *f.settings, reset, [](const ClipItem&) {}, [] {});
    view.resize(420, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    reset.setGeneration(1);
    ASSERT_EQ(view.clipModel()->rowCount(), 12);
    view.grab();
    QSignalSpy ready(&view.clipModel()->thumbnails(), &ClipThumbnailCache::thumbnailReady);
    while (view.clipModel()->thumbnails().pendingCount() > 0) {
        ASSERT_TRUE(ready.wait(5000));
    }

    const QString keep = qEnvironmentVariable("VELLISENT_SCREENSHOT_DIR");
    for (const AppVisualTheme theme : allAppVisualThemes) {
        view.resize(420, 900);
        f.settings->setVisualTheme(theme);
        TechTheme::applyToApplication();
        QCoreApplication::processEvents();
        const QImage shot = view.grab().toImage();
        // A corner of the window background, away from every control.
        const QColor corner = shot.pixelColor(3, 3);
        const ThemePalette p = TechTheme::palette(theme);
        EXPECT_NEAR(corner.red(), p.backgroundTertiary.red(), 12) << rawValue(theme).toStdString();
        EXPECT_NEAR(corner.green(), p.backgroundTertiary.green(), 12);
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            shot.save(QDir(keep).filePath(theme == AppVisualTheme::glassDay
                    ? QStringLiteral("drawer-day.png")
                    : QStringLiteral("drawer-night.png")));
        }
    }

    // The narrowest drawer: the footer keeps its button and badge, dropping key hints.
    view.resize(320, 700);
    QCoreApplication::processEvents();
    const QImage narrow = view.grab().toImage();
    EXPECT_EQ(narrow.width(), 320);
    if (!keep.isEmpty()) {
        narrow.save(QDir(keep).filePath(QStringLiteral("drawer-narrow-night.png")));
    }
}

} // namespace
