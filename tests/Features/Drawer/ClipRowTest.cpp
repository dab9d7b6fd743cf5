/*
 * Tests for the drawer's clip list. Table-driven cases check ClipRow's static helpers for the
 * subtitle, symbol, thumbnail path, time, title and column layout. Further tests cover
 * ClipThumbnailCache's background decoding and revalidation, ClipListScrollBar attached over a
 * text view, and how ClipListModel updates rows in place, inserts them or resets. The last test
 * paints real rows through ClipRowDelegate in a QListView and reads back pixels under a theme that
 * the fixture sets and clears. The cache tests rely on thumbnail() returning nothing until
 * thumbnailReady fires, then the stored image on the next call.
 */
#include "Features/Drawer/ClipRow.h"

#include "Features/Drawer/ClipListModel.h"
#include "Features/Drawer/ClipListScrollBar.h"
#include "Features/Drawer/ClipRowDelegate.h"
#include "Features/Drawer/ClipThumbnailCache.h"
#include "Support/ClipFixtures.h"
#include "Support/HostilePictures.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/PngFixtures.h"
#include "Utils/TechTheme.h"

#include <QFile>
#include <QImage>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A clip captured now from sourceApp.
ClipItem rowClip(ClipType type, std::optional<QString> plainText = std::nullopt,
    std::optional<QString> sourceApp = std::nullopt, ClipOrigin origin = ClipOrigin::original)
{
    // createdAt and sourceApp are set after clipOf, so every clip is stamped at call time; a test
    // that needs a fixed time, like the time-of-day test, overwrites createdAt again.
    ClipItem clip = clipOf(type, std::move(plainText), std::nullopt, origin);
    clip.createdAt = ClipItem::now();
    clip.sourceApp = std::move(sourceApp);
    return clip;
}

// The subtitle is the kind name, then " • " and the trimmed source app. A missing or
// whitespace-only source drops the separator as well. A proDerived origin puts "Pro" in front, and
// rtf is named "Rich Text".
TEST(ClipRowTest, SubtitleIsTheKindCapitalisedWordByWordAndTheTrimmedSource)
{
    struct Case
    {
        ClipItem clip;
        QString expected;
    };
    const Case cases[] = {
        { rowClip(ClipType::text, QStringLiteral("hi"), QStringLiteral("Firefox")),
            QStringLiteral("Text • Firefox") },
        { rowClip(ClipType::html, QStringLiteral("hi")), QStringLiteral("Html") },
        { rowClip(ClipType::html, QStringLiteral("hi"), QStringLiteral(" \n\t")),
            QStringLiteral("Html") },
        { rowClip(ClipType::rtf, QStringLiteral("hi"), QStringLiteral("Editor"),
              ClipOrigin::proDerived),
            QStringLiteral("Pro Rich Text • Editor") },
        { rowClip(ClipType::html, QStringLiteral("hi"), std::nullopt, ClipOrigin::proDerived),
            QStringLiteral("Pro Html") },
        { rowClip(ClipType::text, QStringLiteral("hi"), QStringLiteral("  Terminal \n")),
            QStringLiteral("Text • Terminal") },
        { rowClip(ClipType::media), QStringLiteral("Media") },
        { rowClip(ClipType::document, QStringLiteral("/tmp/a.pdf"), QStringLiteral("Files")),
            QStringLiteral("Document • Files") },
    };
    for (const auto& c : cases) {
        // The expected string is streamed into the failure message, so a failing row can be told
        // apart from the others in the table.
        EXPECT_EQ(ClipRow::subtitle(c.clip), c.expected) << c.expected.toStdString();
    }
}

// The symbol follows the clip type. A thumbnail path is given only for image files, judged by
// extension without regard to case, and this holds even for document clips. A video file gets a
// symbol but no thumbnail.
TEST(ClipRowTest, SymbolAndThumbnailSourcePerKind)
{
    struct Case
    {
        const char* label;
        ClipItem clip;
        QString symbol;
        std::optional<QString> thumbnail;
    };
    // This clip has no plain text, so its thumbnail can only come from payloadPath.
    ClipItem picture = rowClip(ClipType::media);
    picture.payloadPath = QStringLiteral("/data/payloads/ABC.png");
    const Case cases[] = {
        { "text", rowClip(ClipType::text, QStringLiteral("x")), QStringLiteral("text.alignleft"),
            std::nullopt },
        { "rich text", rowClip(ClipType::rtf, QStringLiteral("x")),
            QStringLiteral("text.viewfinder"), std::nullopt },
        { "html", rowClip(ClipType::html, QStringLiteral("x")), QStringLiteral("text.viewfinder"),
            std::nullopt },
        { "document", rowClip(ClipType::document, QStringLiteral("/tmp/report.pdf")),
            QStringLiteral("doc.text"), std::nullopt },
        { "video file, upper-case extension",
            rowClip(ClipType::media, QStringLiteral("/tmp/f/clip.MP4")),
            QStringLiteral("play.rectangle"), std::nullopt },
        { "image file", rowClip(ClipType::media, QStringLiteral("/tmp/f/pic.PNG")),
            QStringLiteral("photo"), QStringLiteral("/tmp/f/pic.PNG") },
        { "pasted picture", picture, QStringLiteral("photo"),
            QStringLiteral("/data/payloads/ABC.png") },
        { "image file stored as a document",
            rowClip(ClipType::document, QStringLiteral("/tmp/scan.jpeg")),
            QStringLiteral("doc.text"), QStringLiteral("/tmp/scan.jpeg") },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClipRow::systemImage(c.clip), c.symbol) << c.label;
        EXPECT_EQ(ClipRow::thumbnailPath(c.clip), c.thumbnail) << c.label;
    }
}

TEST(ClipRowTest, TimeOfDayInTheLocaleAndTitleOnOneLine)
{
    const QDateTime afternoon(QDate(2026, 3, 4), QTime(14, 5, 33));
    // The C locale gives a 24-hour clock without seconds, so 14:05:33 becomes "14:05".
    EXPECT_EQ(ClipRow::timeText(afternoon, QLocale::c()), QStringLiteral("14:05"));
    // US English gives a 12-hour time. Locale data may put a narrow no-break space (U+202F) or a
    // plain space before PM, and both are removed so the check holds either way.
    EXPECT_EQ(ClipRow::timeText(afternoon, QLocale(QLocale::English, QLocale::UnitedStates))
                  .remove(QChar(0x202F))
                  .remove(QLatin1Char(' ')),
        QStringLiteral("2:05PM"));

    // The title trims the ends and folds the newline and tab into single spaces, so the title fits
    // on one line.
    ClipItem clip = rowClip(ClipType::text, QStringLiteral("  first line\nsecond\tline  "));
    clip.createdAt = ClipItem::secondsSince1970(afternoon);
    const ClipRow::Texts texts = ClipRow::texts(clip, QLocale::c());
    EXPECT_EQ(texts.title, QStringLiteral("first line second line"));
    EXPECT_EQ(texts.time, QStringLiteral("14:05"));
}

// Each case gives the row width and which of the index, time and ellipsis columns it keeps. At 472
// and 372 all three stay. At 292 and 272 the time and the ellipsis go. At 180 the index goes too.
TEST(ClipRowTest, NarrowRowsGiveUpTimeAndThenIndexBeforeTheTitleFallsBelowHalf)
{
    // Row widths of the list in drawers of 320, 340, 420 and 520 pixels, and narrower ones
    // than the drawer allows.
    struct Case
    {
        int rowWidth;
        bool index;
        bool time;
        bool ellipsis;
    };
    const Case cases[] = {
        { 472, true, true, true },
        { 372, true, true, true },
        { 292, true, false, false },
        { 272, true, false, false },
        { 180, false, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rowWidth);
        // Only the width varies; the height is the fixed row height, and "14:05" is the time text
        // whose width is measured.
        const ClipRow::Columns columns
            = ClipRow::columns(QRectF(0, 0, c.rowWidth, ClipRow::height), QStringLiteral("14:05"));
        EXPECT_EQ(columns.index, c.index);
        EXPECT_EQ(columns.time, c.time);
        EXPECT_EQ(columns.ellipsis, c.ellipsis);
    }
    // At every width the title keeps half the row, unless nothing is left to give way.
    for (int width = 200; width <= 600; width += 4) {
        SCOPED_TRACE(width);
        const ClipRow::Columns columns
            = ClipRow::columns(QRectF(8, 4, width, ClipRow::height), QStringLiteral("14:05"));
        if (columns.index) {
            // When the time column is shown, the title may fall up to 28 pixels short of half. For
            // example, a 400-pixel row with the time needs a title of at least 400 / 2 - 28 = 172.
            EXPECT_GE(columns.title.width(), width / 2.0 - (columns.time ? 28 : 0))
                << "only the ellipsis of a full row may take the title under half";
        }
        // The title starts after the left inset and the thumbnail column, and it ends before the
        // right inset.
        EXPECT_GE(columns.title.left(), 8 + ClipRow::insetX + ClipRow::thumbnailWidth);
        EXPECT_LE(columns.title.right(), 8 + width - ClipRow::insetX);
    }
}

// A failed save is reported through EXPECT, but the path is returned anyway so the caller goes on
// and fails at the decode checks.
QString writePng(const QTemporaryDir& dir, const QString& name, QSize size, QColor colour)
{
    const QString path = dir.filePath(name);
    EXPECT_TRUE(pngfixtures::solid(size, colour).save(path, "PNG"));
    return path;
}

TEST(ClipThumbnailCacheTest, DecodesOnceOffThePaintPathAtAboutTheShownSize)
{
    QTemporaryDir dir;
    const QString big = writePng(dir, QStringLiteral("big.png"), QSize(2400, 1200), Qt::red);
    // The decode scales the image to cover the target while keeping its aspect ratio. For
    // 2400×1200 against 92×68, the larger factor, 68/1200, wins and gives 136×68.
    EXPECT_EQ(ClipThumbnailCache::decode(big, QSize(92, 68)).size(), QSize(136, 68));
    const QString small = writePng(dir, QStringLiteral("small.png"), QSize(20, 10), Qt::blue);
    // An image smaller than the target is returned at its own size and is not enlarged. A missing
    // file gives a null image.
    EXPECT_EQ(ClipThumbnailCache::decode(small, QSize(92, 68)).size(), QSize(20, 10));
    EXPECT_TRUE(
        ClipThumbnailCache::decode(dir.filePath(QStringLiteral("missing.png")), QSize(92, 68))
            .isNull());
    // HEIC photos too; one declaring a giant gives no picture and allocates none.
    const QByteArray heic = hostilepictures::heicOf(hostilepictures::bands(300, 200));
    // The HEIC bytes come from an external encoder, so an empty result means that tool is absent
    // rather than that decoding failed.
    ASSERT_FALSE(heic.isEmpty()) << "heif-enc (libheif-examples) made no HEIC";
    const QString photo = dir.filePath(QStringLiteral("photo.heic"));
    const QString giant = dir.filePath(QStringLiteral("giant.heic"));
    for (const auto& [path, bytes] : { std::pair(photo, heic),
             std::pair(giant, hostilepictures::withDeclaredHeifSize(heic, 30000, 30000)) }) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The same covering rule applies to HEIC. For 300×200, the factor 68/200 is larger than
    // 92/300, giving 102×68. The copy that declares 30000×30000 decodes to a null image.
    EXPECT_EQ(ClipThumbnailCache::decode(photo, QSize(92, 68)).size(), QSize(102, 68));
    EXPECT_TRUE(ClipThumbnailCache::decode(giant, QSize(92, 68)).isNull());

    ClipThumbnailCache cache(QSize(92, 68));
    QSignalSpy ready(&cache, &ClipThumbnailCache::thumbnailReady);
    // The first call starts a decode and returns nothing. The second call for the same id while it
    // is pending starts no new one, which is why exactly one signal is counted.
    EXPECT_FALSE(cache.thumbnail(QStringLiteral("A"), big).has_value());
    EXPECT_FALSE(cache.thumbnail(QStringLiteral("A"), big).has_value()); // still one decode
    ASSERT_TRUE(ready.wait(5000));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(ready.at(0).at(0).toString(), QStringLiteral("A"));
    // After thumbnailReady, the same call returns the stored image, and nothing is left pending.
    const auto image = cache.thumbnail(QStringLiteral("A"), big);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(cache.pendingCount(), 0);

    // A file that does not load is remembered as no picture, not retried at every paint.
    EXPECT_FALSE(cache.thumbnail(QStringLiteral("B"), dir.filePath(QStringLiteral("gone.png"))));
    ASSERT_TRUE(ready.wait(5000));
    const auto none
        = cache.thumbnail(QStringLiteral("B"), dir.filePath(QStringLiteral("gone.png")));
    // A failed load is stored as a present but null image. That tells the caller "no picture"
    // apart from "not decoded yet".
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isNull());
}

// revalidate() checks the stored pictures against their files. It announces only the ids whose
// file was removed or rewritten and drops their entries, so the next request decodes again. An
// unchanged file keeps its picture.
TEST(ClipThumbnailCacheTest, APictureDoesNotOutliveItsFile)
{
    QTemporaryDir dir;
    const QString kept = writePng(dir, QStringLiteral("kept.png"), QSize(40, 30), Qt::green);
    const QString removed = writePng(dir, QStringLiteral("removed.png"), QSize(40, 30), Qt::red);
    const QString rewritten
        = writePng(dir, QStringLiteral("rewritten.png"), QSize(40, 30), Qt::blue);
    ClipThumbnailCache cache(QSize(92, 68));
    QSignalSpy ready(&cache, &ClipThumbnailCache::thumbnailReady);
    // The cache counts as settled only when no decode is pending and no revalidation is running,
    // because either can still emit thumbnailReady.
    const auto settled = [&] {
        return QTest::qWaitFor(
            [&] { return cache.pendingCount() == 0 && !cache.isRevalidating(); }, 5000);
    };
    for (const auto& [id, path] :
        { std::pair { "K", kept }, std::pair { "R", removed }, std::pair { "W", rewritten } }) {
        cache.thumbnail(QString::fromLatin1(id), path);
    }
    ASSERT_TRUE(settled());
    ASSERT_EQ(cache.thumbnail(QStringLiteral("R"), removed)->pixelColor(2, 2), QColor(Qt::red));

    ASSERT_TRUE(QFile::remove(removed));
    ASSERT_TRUE(QFile::remove(rewritten));
    // The file is rewritten with a different size and colour under the same name, so the new
    // content is told apart from the old.
    writePng(dir, QStringLiteral("rewritten.png"), QSize(60, 30), Qt::yellow);
    // Signals from the first decodes are cleared, so only the ones from revalidation are counted.
    ready.clear();
    cache.revalidate();
    ASSERT_TRUE(settled());
    QStringList announced;
    for (const auto& signal : ready) {
        announced << signal.at(0).toString();
    }
    // The list is sorted, so the check does not depend on the order in which the signals arrive.
    announced.sort();
    EXPECT_EQ(announced, (QStringList { "R", "W" }));
    // Asked again, the rows get what the files hold now.
    EXPECT_FALSE(cache.thumbnail(QStringLiteral("R"), removed).has_value());
    EXPECT_FALSE(cache.thumbnail(QStringLiteral("W"), rewritten).has_value());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(cache.thumbnail(QStringLiteral("R"), removed)->isNull());
    EXPECT_EQ(
        cache.thumbnail(QStringLiteral("W"), rewritten)->pixelColor(2, 2), QColor(Qt::yellow));
    EXPECT_EQ(cache.thumbnail(QStringLiteral("K"), kept)->pixelColor(2, 2), QColor(Qt::green));
}

// attach() hides the view's own vertical bar and places the indicator along the right edge of the
// contents rect. The indicator shows only while there is something to scroll. The 200 lines in a
// view 200 pixels high make sure there is.
TEST(ClipListScrollBarTest, AnAttachedIndicatorStandsInForAViewsClassicBar)
{
    QPlainTextEdit editor;
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        lines << QStringLiteral("line %1").arg(i);
    }
    editor.setPlainText(lines.join(QLatin1Char('\n')));
    ClipListScrollBar* indicator = ClipListScrollBar::attach(&editor);
    ASSERT_NE(indicator, nullptr);
    editor.resize(300, 200);
    editor.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    // Layout and the indicator's geometry update are handled through events, so these are
    // processed before any geometry is read.
    QCoreApplication::processEvents();

    EXPECT_FALSE(editor.verticalScrollBar()->isVisible());
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_EQ(indicator->geometry().right(), editor.contentsRect().right());
    EXPECT_GT(indicator->height(), 150);
    const int topBefore = indicator->handleRect().top();
    editor.verticalScrollBar()->setValue(editor.verticalScrollBar()->maximum());
    // Scrolling the view's hidden bar to its maximum moves the indicator's handle down. This shows
    // that the indicator follows the view's scroll value.
    EXPECT_GT(indicator->handleRect().top(), topBefore);

    // It follows the view's size.
    editor.resize(360, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(indicator->geometry().right(), editor.contentsRect().right());
    EXPECT_GT(indicator->height(), 250);
    // And it goes when there is nothing to scroll.
    editor.setPlainText(QStringLiteral("one line"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(indicator->isVisible());
}

// Setting the same ids in the same order updates rows in place. Only the edited row gets
// dataChanged, and there is no reset. A different order resets the model, but the selection stays
// with the id rather than the row.
TEST(ClipListModelTest, SameClipsRefreshInPlaceAndTheSelectionFollowsTheId)
{
    ClipListModel model;
    ClipItem a = rowClip(ClipType::text, QStringLiteral("alpha"));
    ClipItem b = rowClip(ClipType::text, QStringLiteral("beta"));
    model.setClips({ a, b });
    model.setSelectedId(b.id);
    EXPECT_TRUE(model.isSelected(1));

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    b.plainText = QStringLiteral("beta edited");
    model.setClips({ a, b });
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(changed.count(), 1);
    // Argument 0 of dataChanged is the top-left index, so the change covers row 1 only.
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(model.data(model.index(1), ClipListModel::TitleRole).toString(),
        QStringLiteral("beta edited"));

    // A new clip on top: the rows move, the selection stays on the same clip.
    const ClipItem c = rowClip(ClipType::text, QStringLiteral("gamma"));
    model.setClips({ c, a, b });
    EXPECT_EQ(reset.count(), 1);
    EXPECT_FALSE(model.isSelected(0));
    EXPECT_TRUE(model.isSelected(2));
    EXPECT_EQ(model.rowOf(b.id), 2);
    EXPECT_EQ(model.ids(), (QStringList { c.id, a.id, b.id }));
}

// A list that begins with the current rows gets the rest as inserted rows. setLeadingClips with a
// prefix of the current ids keeps every row and repaints only the changed ones. A prefix of
// another list, or a whole list shorter than the current rows, resets the model.
TEST(ClipListModelTest, AListThatGoesOnAddsItsRowsAndTheStartOfOneKeepsThem)
{
    QList<ClipItem> clips;
    for (int i = 0; i < 6; ++i) {
        clips << rowClip(ClipType::text, QStringLiteral("clip %1").arg(i));
    }
    ClipListModel model;
    model.setClips(clips.mid(0, 3));
    model.setSelectedId(clips[1].id);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The rest of the list goes below the rows already there.
    model.setClips(clips);
    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new rows. Here they are 3 and 5,
    // for the three clips added below the first three.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 3);
    EXPECT_EQ(inserted.at(0).at(2).toInt(), 5);
    EXPECT_TRUE(model.isSelected(1));
    EXPECT_EQ(model.rowOf(clips[5].id), 5);
    EXPECT_EQ(
        model.data(model.index(5), ClipListModel::TitleRole).toString(), QStringLiteral("clip 5"));

    // The start of the same list, one clip edited: every row stays, the edited one repaints.
    clips[0].plainText = QStringLiteral("clip 0 edited");
    model.setLeadingClips(clips.mid(0, 2));
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.rowOf(clips[5].id), 5);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<QModelIndex>().row(), 0);

    // The start of another list replaces the rows; that list's whole comes in as added rows.
    const ClipItem newest = rowClip(ClipType::text, QStringLiteral("newest"));
    QList<ClipItem> next = { newest };
    next += clips;
    // The first id of next is new, so the current rows no longer match. The model resets to just
    // these three rows.
    model.setLeadingClips(next.mid(0, 3));
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
    // next starts with those three rows, so its other four come in as one insertion, rows 3 to 6,
    // and the model is not reset.
    model.setClips(next);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.rowOf(clips[1].id), 2);
    EXPECT_TRUE(model.isSelected(2));

    // A whole list shorter than the rows listed starts over.
    model.setClips(next.mid(0, 4));
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(model.rowCount(), 4);
}

class ClipRowPaintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The paint test compares pixels with ThemePalette::night(), so the theme is pinned for
        // each test. TearDown clears the source so later tests see the default again.
        TechTheme::setThemeSource([] { return AppVisualTheme::glassNight; });
    }
    void TearDown() override { TechTheme::setThemeSource({}); }
};

TEST_F(ClipRowPaintTest, SelectedRowShowsItsDotAndFillAndAPictureFillsTheThumbnail)
{
    QTemporaryDir dir;
    ClipItem picture = rowClip(ClipType::media);
    picture.payloadPath = writePng(dir, QStringLiteral("p.png"), QSize(300, 200), Qt::blue);
    ClipItem missing = rowClip(ClipType::media);
    missing.payloadPath = dir.filePath(QStringLiteral("deleted.png"));
    const ClipItem text = rowClip(ClipType::text, QStringLiteral("hello"));

    ClipListModel model;
    model.setClips({ text, picture, missing });
    model.setSelectedId(text.id);
    QListView view;
    ClipRowDelegate delegate(model);
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    view.setUniformItemSizes(true);
    view.resize(420, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QSignalSpy ready(&model.thumbnails(), &ClipThumbnailCache::thumbnailReady);
    // The first grab paints the rows, and painting is what asks the cache for the thumbnails. The
    // loop then waits until every decode is done, so the next grab shows the pictures.
    view.grab();
    while (model.thumbnails().pendingCount() > 0) {
        ASSERT_TRUE(ready.wait(5000));
    }
    const QImage image = view.viewport()->grab().toImage();
    const ThemePalette p = ThemePalette::night();
    const int rowHeight = ClipRow::height + ClipRowDelegate::rowSpacing;
    // Each row takes its height plus the spacing, with half the spacing above it. Row r therefore
    // starts at r × (height + spacing) + spacing / 2.
    const auto rowTop = [&](int row) { return row * rowHeight + ClipRowDelegate::rowSpacing / 2; };
    // Row 1: the selection dot sits 12 + 18 + 8 pixels into the row, centred vertically.
    const int dotX = ClipRowDelegate::sideMargin + 12 + 18 + 8 + 2;
    const int midY = rowTop(0) + ClipRow::height / 2;
    EXPECT_EQ(image.pixelColor(dotX, midY), p.success);
    // The selected row is filled with the surface colour; the unselected one is not.
    const int emptyX = ClipRowDelegate::sideMargin + 4;
    EXPECT_EQ(image.pixelColor(emptyX, midY), p.surface);
    EXPECT_NE(image.pixelColor(emptyX, rowTop(1) + ClipRow::height / 2), p.surface);
    EXPECT_NE(image.pixelColor(dotX, rowTop(1) + ClipRow::height / 2), p.success);
    // Row 2's thumbnail (left edge at 12 + 18 + 8 + 5 + 10 = 53 into the row) shows the picture.
    const int thumbX = ClipRowDelegate::sideMargin + 53 + 23;
    EXPECT_EQ(image.pixelColor(thumbX, rowTop(1) + ClipRow::height / 2), QColor(Qt::blue));
    // Row 3's picture was deleted: the frame shows the symbol in the success colour, no blue.
    bool symbolDrawn = false;
    bool blue = false;
    // The scan covers a band 40 pixels wide around the thumbnail's centre, 12 pixels in from the
    // row's top and bottom. It looks for a pixel whose green is within 12 of the success colour
    // and above 120, and for any pure blue pixel.
    for (int x = thumbX - 20; x < thumbX + 20; ++x) {
        for (int y = rowTop(2) + 12; y < rowTop(2) + ClipRow::height - 12; ++y) {
            const QColor c = image.pixelColor(x, y);
            symbolDrawn |= qAbs(c.green() - p.success.green()) < 12 && c.green() > 120;
            blue |= c == QColor(Qt::blue);
        }
    }
    EXPECT_TRUE(symbolDrawn);
    EXPECT_FALSE(blue);
}

} // namespace
