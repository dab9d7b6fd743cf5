/*
 * Tests a vocabulary window made of a controller, its view, a view model and a store kept as a
 * JSON file in a temporary folder, with the theme read from settings over in-memory defaults and
 * credentials. The fixture seeds three words; the view model reads the store, and the controller
 * creates the view on its first show and reuses it afterwards. The tests type into the search
 * field, click the trash area that VocabularyRowDelegate computes for a row, and check row
 * geometry against the scroll bars. They also grab the window in the night and day themes. Fixture
 * members are built in declaration order, so each exists before the next one that refers to it.
 */
#include "Pro/Vocabulary/VocabularyRowDelegate.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Pro/Vocabulary/VocabularyView.h"
#include "Pro/Vocabulary/VocabularyViewModel.h"
#include "Pro/Vocabulary/VocabularyWindowController.h"
#include "Settings/SettingsStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/RunUntil.h"
#include "Utils/SettingsText.h"
#include "Utils/TechTheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Builds a saved word whose creation time is 09:minute UTC, so a larger minute means a newer word;
// minute must stay within 0–59 for QTime. The normalized text is the source text with its
// whitespace simplified and lower-cased, so "Hello World" becomes "hello world".
VocabularyItem word(const QString& id, const QString& text, std::optional<QString> app, int minute)
{
    VocabularyItem item;
    item.id = id;
    item.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, minute), Qt::UTC);
    item.sourceText = text;
    item.normalizedText = text.simplified().toLower();
    item.sourceApp = std::move(app);
    return item;
}

class VocabularyWindowTest : public ::testing::Test
{
protected:
    VocabularyWindowTest()
    {
        // The lambda captures this, so the theme follows this fixture's settings; the destructor
        // clears it because settings dies with the fixture.
        TechTheme::setThemeSource([this] { return settings.visualTheme(); });
        // Minutes 0, 1 and 2 make Bonjour the newest, which is why the list reads Bonjour, Hello
        // World, Gato. The three source apps are none, "Terminal" and an empty string.
        EXPECT_TRUE(store.add(word("1", "Gato", std::nullopt, 0)).ok());
        EXPECT_TRUE(store.add(word("2", "Hello World", QStringLiteral("Terminal"), 1)).ok());
        EXPECT_TRUE(store.add(word("3", "Bonjour", QString(), 2)).ok());
    }
    ~VocabularyWindowTest() override
    {
        // Destroys the window while the theme source still points at live settings, before the
        // source is cleared.
        controller.reset();
        TechTheme::setThemeSource({});
    }

    // The view model's current, filtered items in display order, as their source texts.
    QStringList shown() const
    {
        QStringList texts;
        for (const auto& item : viewModel.items()) {
            texts << item.sourceText;
        }
        return texts;
    }

    QTemporaryDir dir;
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings { defaults, credentials, QStringList {} };
    // The store needs dir, the view model holds the store, and the controller holds the view model
    // and settings, so these declarations must keep this order.
    VocabularyStore store { dir.filePath(QStringLiteral("vocabulary.json")) };
    VocabularyViewModel viewModel { store };
    // Held by pointer so a test can swap in a fresh window or destroy it early.
    std::unique_ptr<VocabularyWindowController> controller
        = std::make_unique<VocabularyWindowController>(viewModel, settings);
};

TEST_F(VocabularyWindowTest, SearchNarrowsTheListTrimmedAndCaseBlind)
{
    controller->show();
    VocabularyView* view = controller->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Brevanta Vocabulary"));
    EXPECT_EQ(shown().join(","), QStringLiteral("Bonjour,Hello World,Gato"));
    EXPECT_EQ(view->countText()->text(), QStringLiteral("3 saved words"));

    const struct
    {
        const char* query;
        const char* expected;
    } cases[] = {
        { "  TERM  ", "Hello World" }, // found only in the application
        { "gat", "Gato" },
        { "HELLO w", "Hello World" },
        { "bonjour terminal", "" },
    };
    // Each case starts from an empty field. The first case matches only through the app name,
    // after trimming and ignoring case. The last matches nothing, because no single word has both
    // Bonjour and Terminal.
    for (const auto& c : cases) {
        // keyClicks appends to what is already in the field, so the previous query is cleared
        // first.
        view->searchField()->clear();
        view->searchField()->setFocus();
        QTest::keyClicks(view->searchField(), QString::fromUtf8(c.query));
        EXPECT_EQ(shown().join(","), QString::fromUtf8(c.expected)) << c.query;
    }
    // The count and the empty state follow the filtered list, which the last case left with no
    // rows.
    EXPECT_EQ(view->countText()->text(), QStringLiteral("0 saved words"));
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_FALSE(view->list()->isVisible());

    // Closed and opened again: the same window with the same search.
    view->close();
    // Showing again hands back the same view, and the last query is still typed in it.
    controller->show();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(view->searchField()->text(), QStringLiteral("bonjour terminal"));
}

TEST_F(VocabularyWindowTest, DeletingFromTheRowAndWordsAddedWhileOpen)
{
    controller->show();
    VocabularyView* view = controller->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_FALSE(view->statusCard()->isVisible());

    // The pipeline saves a word while the window is open: it shows without a refresh.
    ASSERT_TRUE(store.add(word("4", "Danke", QStringLiteral("Firefox"), 3)).ok());
    // The new word may reach the view model on a later turn of the event loop, so the test polls
    // for up to five seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewModel.items().size() == 4; }, 5000));

    // Each pass clicks the centre of the trash area of whatever row is now first; four passes
    // empty the list. ASSERT stops the loop if one click misses, so later counts are not misread.
    for (int remaining = 4; remaining > 0; --remaining) {
        const QRect first = view->list()->visualRect(view->list()->model()->index(0, 0));
        QTest::mouseClick(view->list()->viewport(), Qt::LeftButton, {},
            VocabularyRowDelegate::deleteButtonRect(first).center());
        ASSERT_EQ(viewModel.items().size(), remaining - 1);
    }
    EXPECT_EQ(view->statusText()->text(), QStringLiteral("Deleted from vocabulary."));
    EXPECT_TRUE(view->statusCard()->isVisible());
    EXPECT_TRUE(view->emptyState()->isVisible());
    EXPECT_TRUE(store.allItems().isEmpty());
}

TEST_F(VocabularyWindowTest, AFailedDeleteSaysWhyAndKeepsTheList)
{
    // The file's folder is a plain file: nothing can be written there.
    QFile plain(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The store's folder path runs through a regular file, so saving after a remove fails.
    VocabularyStore blocked(dir.filePath(QStringLiteral("plain/vocabulary.json")));
    VocabularyViewModel failing(blocked);
    failing.remove(word("1", "Gato", std::nullopt, 0));
    ASSERT_TRUE(failing.statusMessage().has_value());
    EXPECT_TRUE(failing.statusMessage()->startsWith(QStringLiteral("Delete failed: ")))
        << failing.statusMessage()->toStdString();
}

TEST_F(VocabularyWindowTest, RowsFitTheViewportWithOrWithoutAScrollBar)
{
    // Three words fit without a vertical bar, four just need one, forty need a long one; a row
    // whose width was taken before the bar appeared would reach under it and beyond.
    for (const int count : { 3, 4, 40 }) {
        SCOPED_TRACE(count);
        // Empties the store before seeding count words. i % 60 keeps each minute valid for QTime,
        // so 40 words get minutes 0–39.
        for (const auto& item : store.allItems()) {
            ASSERT_TRUE(store.remove(item.id).ok());
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(store
                            .add(word(QString::number(i), QStringLiteral("Word %1").arg(i),
                                QStringLiteral("Terminal"), i % 60))
                            .ok());
        }
        // A fresh window each time: the first opening is the one that went wrong.
        controller = std::make_unique<VocabularyWindowController>(viewModel, settings);
        controller->show();
        VocabularyView* view = controller->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        QListView* list = view->list();
        const auto rowsFit = [&](const char* when) {
            SCOPED_TRACE(when);
            ASSERT_TRUE(runUntil([&] { return list->model()->rowCount() == count; }, 30000));
            // Laid out, which the list does on a later turn of the event loop: every row has
            // its place, and forty of them need the vertical bar.
            EXPECT_TRUE(runUntil(
                [&] {
                    // The last row gets a valid rectangle only once the list has laid it out. With
                    // forty rows, the vertical bar must have a range too.
                    return list->visualRect(list->model()->index(count - 1, 0)).isValid()
                        && (count != 40 || list->verticalScrollBar()->maximum() > 0);
                },
                30000));
            EXPECT_FALSE(list->horizontalScrollBar()->isVisible());
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
            if (count == 40) {
                EXPECT_GT(list->verticalScrollBar()->maximum(), 0);
            }
            const QRect viewport = list->viewport()->rect();
            for (int row = 0; row < count; ++row) {
                const QRect rect = list->visualRect(list->model()->index(row, 0));
                const QRect trash = VocabularyRowDelegate::deleteButtonRect(rect);
                // Each row starts at the viewport's left edge and ends inside it, and so does its
                // trash area, whether or not the vertical bar takes part of the width.
                EXPECT_EQ(rect.left(), 0) << "row " << row;
                EXPECT_LE(rect.right(), viewport.right()) << "row " << row;
                EXPECT_GE(trash.left(), viewport.left()) << "row " << row;
                EXPECT_LE(trash.right(), viewport.right()) << "row " << row;
            }
        };
        rowsFit("on first opening");
        // A search down to one row (no vertical bar), then back to all of them: the rows are laid
        // out again while the bar is still away, and must not keep that wider width.
        viewModel.setSearchText(QStringLiteral("word %1").arg(count - 1));
        ASSERT_TRUE(runUntil([&] { return list->model()->rowCount() == 1; }, 30000));
        ASSERT_TRUE(runUntil([&] { return !list->verticalScrollBar()->isVisible(); }, 30000))
            << "the one row was never laid out";
        viewModel.setSearchText(QString());
        rowsFit("after a search");
        // And the first row's trash button, clicked where it shows, deletes that row.
        const QString first = viewModel.items().first().id;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
            VocabularyRowDelegate::deleteButtonRect(list->visualRect(list->model()->index(0, 0)))
                .center());
        ASSERT_EQ(viewModel.items().size(), count - 1);
        EXPECT_NE(viewModel.items().first().id, first);
        // The window is destroyed before the next pass empties and refills the store.
        controller.reset();
    }
}

TEST_F(VocabularyWindowTest, ScreenshotInBothThemes)
{
    controller->show();
    VocabularyView* view = controller->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QString keep = qEnvironmentVariable("VELLISENT_SCREENSHOT_DIR");
    // Each theme is applied and the events are processed before the grab. The pixel at (3, 3) must
    // be dark (lightness below 128) in the night theme and light in the day theme. When an
    // environment variable names a folder, the grabs are saved there.
    for (AppVisualTheme theme : { AppVisualTheme::glassNight, AppVisualTheme::glassDay }) {
        settings.setVisualTheme(theme);
        TechTheme::applyToApplication();
        QCoreApplication::processEvents();
        const QImage image = view->grab().toImage();
        EXPECT_EQ(image.pixelColor(3, 3).lightness() < 128, theme == AppVisualTheme::glassNight);
        if (!keep.isEmpty()) {
            QDir().mkpath(keep);
            image.save(QDir(keep).filePath(
                QStringLiteral("vocabulary-%1.png")
                    .arg(theme == AppVisualTheme::glassDay ? QStringLiteral("day")
                                                           : QStringLiteral("night"))));
        }
    }
}

} // namespace
