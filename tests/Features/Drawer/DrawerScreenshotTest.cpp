/*
 * Seeds the drawer with twelve clips of several types, two of them media clips pointing at
 * gradient pictures painted on the spot, waits until the thumbnail cache has nothing pending, then
 * grabs the view in three theme and width combinations and checks the pixels against that theme's
 * palette. `picture` writes each image into the fixture's temporary folder, `mediaPayload` stores
 * one media clip straight through the repository, and `fill` adds the rest through the fixture.
 * `inkOf` counts pixels near a colour inside a rectangle, so a shot can tell that a title was
 * drawn and where its rightmost pixel lies.
 */
#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipListView.h"
#include "Features/Drawer/ClipRow.h"
#include "Features/Drawer/ClipRowDelegate.h"
#include "Features/Drawer/ClipThumbnailCache.h"
#include "Features/Drawer/DrawerFilterBar.h"
#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/DrawerView.h"
#include "Platform/ApertiumSystemTranslator.h"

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
    // Fills the whole image with a diagonal gradient from `from` to `to`, draws a white ring whose
    // pen is a twelfth of the height, saves it as PNG and returns its path; for 640 by 400 the
    // ring is centred at (213, 200) with radius 100 and a 33-pixel pen.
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

    // Unlike the fixture's add, sets payloadPath and leaves plainText empty, and does not refresh
    // the monitor itself; a failed insert is reported as a test failure, but the clip is still
    // returned.
    ClipItem mediaPayload(const QString& path)
    {
        ClipItem clip;
        clip.id = ClipItem::newId();
        clip.createdAt = ClipItem::now();
        clip.type = ClipType::media;
        clip.payloadPath = path;
        clip.sourceApp = QStringLiteral("Screenshot");
        // A run of one letter, so it can never equal the fixture's hashes, which are zero-padded
        // digits.
        clip.contentHash = QString(64, QLatin1Char('a'));
        EXPECT_TRUE(f.monitor->repository().insert(clip).ok());
        return clip;
    }

    // Twelve clips in all, the row count the test asserts, covering document, media, html, text
    // and rtf clips, one of them without a source app.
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

// Sum of the absolute red, green and blue differences, from 0 to 765; (10, 20, 30) against (13,
// 18, 30) gives 3 + 2 + 0 = 5, so each tolerance below is a budget over all three channels
// together.
int colourDistance(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue());
}

// Pixels of rect in image within tolerance of colour, and the rightmost column holding one.
struct Ink
{
    // right stays -1 when no pixel matched.
    int count = 0;
    int right = -1;
};
Ink inkOf(const QImage& image, const QRect& rect, const QColor& colour, int tolerance = 60)
{
    Ink ink;
    // Clipping to the image keeps pixelColor within bounds when the rectangle reaches past an
    // edge; a rectangle wholly outside yields count 0.
    const QRect area = rect.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (colourDistance(image.pixelColor(x, y), colour) <= tolerance) {
                ++ink.count;
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

TEST_F(DrawerScreenshotTest, RowsTitlesAndMarginsInBothThemesAndInTheNarrowestDrawer)
{
    fill();
    DrawerView view(
        *f.monitor, *f.settings, reset, [](const ClipItem&) {}, [] {},
        std::make_unique<ApertiumSystemTranslator>());
    view.resize(420, 900);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // A new generation starts the drawer at its newest clip, so row 0 is the selected row measured
    // below.
    reset.setGeneration(1);
    ASSERT_EQ(view.clipModel()->rowCount(), 12);
    // The first grab paints the view once; the loop then waits while the cache reports pending
    // thumbnails, failing if five seconds pass without a thumbnailReady. The spy is made after
    // that grab, but pendingCount is tested before each wait, so signals already emitted do not
    // matter.
    view.grab();
    QSignalSpy ready(&view.clipModel()->thumbnails(), &ClipThumbnailCache::thumbnailReady);
    while (view.clipModel()->thumbnails().pendingCount() > 0) {
        ASSERT_TRUE(ready.wait(5000));
    }

    const QString keep = qEnvironmentVariable("VELLISENT_SCREENSHOT_DIR");
    struct Shot
    {
        AppVisualTheme theme;
        QSize size;
        const char* file;
    };
    const Shot shots[] = {
        { AppVisualTheme::glassNight, QSize(420, 900), "drawer-night.png" },
        { AppVisualTheme::glassDay, QSize(420, 900), "drawer-day.png" },
        { AppVisualTheme::glassNight, QSize(320, 900), "drawer-narrow-night.png" },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        // The theme is set and applied, the view resized and pending events run before the grab,
        // so the image shows the new palette and layout.
        f.settings->setVisualTheme(shot.theme);
        TechTheme::applyToApplication();
        view.resize(shot.size);
        QCoreApplication::processEvents();
        const QImage image = view.grab().toImage();
        ASSERT_EQ(image.size(), shot.size);
        const ThemePalette p = TechTheme::palette(shot.theme);
        // A corner of the window background, away from every control.
        EXPECT_LE(colourDistance(image.pixelColor(3, 3), p.backgroundTertiary), 24);

        ClipListView* list = view.clipList();
        const QRect frame = list->geometry();
        const QRect viewport(
            list->viewport()->mapTo(&view, QPoint(0, 0)), list->viewport()->size());
        // Maps a row's item rectangle through the delegate's row rectangle, then by the viewport's
        // offset into view coordinates, the space the grabbed image uses.
        const auto rowRect = [&](int row) {
            const QRect item = list->visualRect(view.clipModel()->index(row));
            return ClipRowDelegate::rowRect(item).translated(viewport.topLeft());
        };

        // The first row, selected, stands 8 pixels inside the list's frame at the top and on
        // both sides: its fill starts there and the margin shows the background.
        const QRect first = rowRect(0);
        EXPECT_EQ(first.top() - frame.top(), 8);
        EXPECT_EQ(first.left() - frame.left(), 8);
        EXPECT_EQ(frame.right() - first.right(), 8);
        const int midY = first.center().y();
        // Points 3 pixels in from the left edge at mid height, and 24 in and 3 down from the top,
        // must show the row fill within 12 of the palette's surface colour.
        EXPECT_LE(colourDistance(image.pixelColor(first.left() + 3, midY), p.surface), 12);
        EXPECT_LE(
            colourDistance(image.pixelColor(first.left() + 24, first.top() + 3), p.surface), 12);
        if (shot.theme == AppVisualTheme::glassDay) {
            // Only the day theme's white rows stand out from the background enough to tell.
            EXPECT_GT(colourDistance(image.pixelColor(first.left() - 3, midY), p.surface), 12);
            EXPECT_GT(
                colourDistance(image.pixelColor(first.left() + 24, first.top() - 3), p.surface),
                12);
        }

        // Every row wholly on screen shows its title, in the column the row's layout gives it;
        // in the narrowest drawer too, where that column keeps at least half the row.
        int onScreen = 0;
        // Rows cut by the viewport's edges are skipped and not counted.
        for (int row = 0; row < view.clipModel()->rowCount(); ++row) {
            const QRect rect = rowRect(row);
            if (!viewport.contains(rect)) {
                continue;
            }
            ++onScreen;
            SCOPED_TRACE(row);
            const ClipRow::Texts& texts = view.clipModel()->texts(row);
            const ClipRow::Columns columns = ClipRow::columns(QRectF(rect), texts.time);
            const QRect title = columns.title.toAlignedRect();
            // The title's line is the upper half of the text column.
            const Ink ink = inkOf(
                image, QRect(title.left(), rect.top(), title.width(), rect.height() / 2), p.text);
            // At least 40 pixels near the text colour, and none right of the title column.
            EXPECT_GE(ink.count, 40) << "no title drawn";
            EXPECT_LE(ink.right, title.right());
            // In the 320-pixel shot the time column is dropped and the title keeps half the row or
            // more; the 420-pixel shots keep both time and index columns.
            if (shot.size.width() == 320) {
                EXPECT_GE(title.width(), rect.width() / 2);
                EXPECT_FALSE(columns.time);
            } else {
                EXPECT_TRUE(columns.time && columns.index);
            }
        }
        // The list shows as many rows as its height holds, none hidden behind the preview.
        const int rowPitch = ClipRow::height + ClipRowDelegate::rowSpacing;
        EXPECT_EQ(
            onScreen, std::min(12, (viewport.height() - ClipListView::verticalMargin) / rowPitch));
        EXPECT_GE(onScreen, 2);

        // The tabs share one font size, small enough for the longest label.
        DrawerFilterBar* tabs = view.filterBar();
        // Every tab uses this one label font, no larger than 12 pixels.
        const QFont font = tabs->labelFont();
        EXPECT_LE(font.pixelSize(), 12);
        // Each title is measured in upper case, tab 2 (Media) with the "photo.artframe" symbol
        // beside it, and must fit its tab's width less 8 pixels.
        for (int i = 0; i < tabs->titles().size(); ++i) {
            EXPECT_LE(TechTheme::labelWidth(tabs->titles().at(i).toUpper(),
                          i == 2 ? QStringLiteral("photo.artframe") : QString(), font),
                tabs->tabRect(i).width() - 8);
        }

        // Only with the environment variable set: the folder is created if needed and each shot
        // saved under its own file name.
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            image.save(QDir(keep).filePath(QString::fromLatin1(shot.file)));
        }
    }
}

} // namespace
