/*
 * Tests the drawer's preview section inside a DrawerView built over the test fixture's monitor and
 * settings, with a system translator passed in. Covers a translation shown and then copied into
 * the history, a language pair the translator lacks, the section following the preview settings
 * and the selection, and a long text read whole only for the clip that is selected. The fixture's
 * view records the id of every pasted clip; show() waits until the window is exposed before any
 * check of the pane.
 */
#include "Features/Drawer/DrawerPreviewSection.h"

#include "Features/Drawer/DrawerSelectionResetSignal.h"
#include "Features/Drawer/DrawerTestFixture.h"
#include "Features/Drawer/DrawerView.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Support/RunUntil.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DrawerPreviewSectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The paste callback only records ids; the second callback does nothing in these tests.
        view = std::make_unique<DrawerView>(
            *f.monitor, *f.settings, reset, [this](const ClipItem& clip) { pasted << clip.id; },
            [] {}, std::make_unique<ApertiumSystemTranslator>());
        view->resize(420, 900);
    }
    void show()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    ClipPreviewPane* pane() const { return view->preview()->pane(); }

    DrawerTestFixture f;
    DrawerSelectionResetSignal reset;
    std::unique_ptr<DrawerView> view;
    QStringList pasted;
};

} // namespace

TEST_F(DrawerPreviewSectionTest, TranslateShowsTheResultAndCopySavesIt)
{
    const ClipItem clip = f.add(ClipType::text, QStringLiteral("The house is very big."));
    f.settings->setProTranslationSourceLanguage(TranslationLanguage::english);
    f.settings->setProTranslationTarget(TranslationLanguage::spanish);
    show();
    // The newest clip added is the one selected when the view first shows.
    ASSERT_EQ(pane()->inputs().clip->id, clip.id);
    EXPECT_EQ(pane()->statusLabel(), QStringLiteral("Text"));

    QTest::mouseClick(pane()->translateButton(), Qt::LeftButton);
    // Checked straight after the click: the pane turns busy at once, and the result arrives later,
    // waited for up to two minutes.
    EXPECT_EQ(pane()->content(), ClipPreviewPane::Content::busy);
    ASSERT_TRUE(
        runUntil([&] { return pane()->content() == ClipPreviewPane::Content::result; }, 120000));
    EXPECT_EQ(f.monitor->proResultClipID(), clip.id);
    // Only one word of the Spanish result is checked, so any wording that contains it passes.
    EXPECT_TRUE(f.monitor->proResultText()->contains(QStringLiteral("casa")));
    EXPECT_EQ(pane()->statusLabel(), QStringLiteral("Translation"));

    QTest::mouseClick(pane()->copyButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return f.monitor->pendingWrites() == 0; }, 10000));
    EXPECT_EQ(f.monitor->bannerMessage(), QStringLiteral("Result copied and saved."));
    // Copying stores the result as a new clip, listed first, marked as derived and pointing back
    // to the clip it came from.
    const ClipItem saved = f.monitor->clips().first();
    EXPECT_EQ(saved.plainText, f.monitor->proResultText());
    EXPECT_EQ(saved.origin, ClipOrigin::proDerived);
    EXPECT_EQ(saved.derivedFromClipID, clip.id);

    // Back to the clip: its Paste pastes through the drawer.
    QTest::mouseClick(
        pane()->findChild<QPushButton*>(QStringLiteral("ShowOriginalButton")), Qt::LeftButton);
    f.monitor->setProResultText(std::nullopt);
    ASSERT_TRUE(runUntil([&] { return pane()->pasteButton()->isVisible(); }, 5000));
    QTest::mouseClick(pane()->pasteButton(), Qt::LeftButton);
    // Checked with no wait: the paste callback runs during the click.
    EXPECT_EQ(pasted, QStringList { clip.id });
}

TEST_F(DrawerPreviewSectionTest, AMissingPairReachesTheBanner)
{
    f.add(ClipType::text, QStringLiteral("Good morning"));
    f.settings->setProTranslationSourceLanguage(TranslationLanguage::english);
    f.settings->setProTranslationTarget(TranslationLanguage::japanese);
    show();
    QTest::mouseClick(pane()->translateButton(), Qt::LeftButton);
    ASSERT_TRUE(runUntil([&] { return f.monitor->bannerMessage().has_value(); }, 20000));
    // The failure reaches the banner with the pair named as "eng-jpn", and no result text is left
    // set.
    EXPECT_TRUE(
        f.monitor->bannerMessage()->startsWith(QStringLiteral("System translation failed: ")));
    EXPECT_TRUE(f.monitor->bannerMessage()->contains(QStringLiteral("eng-jpn")));
    EXPECT_FALSE(f.monitor->proResultText());
}

TEST_F(DrawerPreviewSectionTest, FollowsThePreviewSettingsAndTheSelection)
{
    const ClipItem older = f.add(ClipType::text, QStringLiteral("older"));
    const ClipItem newer = f.add(ClipType::html, QStringLiteral("newer"));
    show();
    EXPECT_TRUE(view->preview()->isVisible());
    // 260 is the preview height the fixture's settings start with.
    EXPECT_EQ(view->preview()->height(), 260);
    EXPECT_EQ(pane()->inputs().clip->id, newer.id);

    QTest::keyClick(view->windowHandle(), Qt::Key_Down);
    EXPECT_EQ(pane()->inputs().clip->id, older.id) << "the pane follows the keyboard at once";

    f.settings->setPreviewHeight(180);
    // A new height is waited for, while turning the preview off and on is checked at once.
    ASSERT_TRUE(runUntil([&] { return view->preview()->height() == 180; }, 5000));
    f.settings->setPreviewEnabled(false);
    EXPECT_FALSE(view->preview()->isVisible());
    f.settings->setPreviewEnabled(true);
    EXPECT_TRUE(view->preview()->isVisible());

    // A result of another clip is not shown with this one.
    f.monitor->setProResultTitle(QStringLiteral("Text"));
    f.monitor->setProResultText(QStringLiteral("read"));
    f.monitor->setProResultClipID(newer.id);
    // A result for a clip other than the selected one moves the selection to that clip, and the
    // pane then shows the result.
    ASSERT_TRUE(runUntil([&] { return pane()->inputs().clip->id == newer.id; },
        5000)); // the selection follows the result
    EXPECT_EQ(pane()->content(), ClipPreviewPane::Content::result);
}

TEST_F(DrawerPreviewSectionTest, ALongTextComesInWholeForTheSelectedClipOnly)
{
    QStringList pastedTexts;
    // Replaces the fixture's view with one whose paste callback records the text only when it is
    // whole, and an empty string when only a prefix was pasted.
    view = std::make_unique<DrawerView>(
        *f.monitor, *f.settings, reset,
        [&](const ClipItem& clip) {
            pastedTexts << (clip.plainTextIsPrefix ? QString()
                                                   : clip.plainText.value_or(QString()));
        },
        [] {}, std::make_unique<ApertiumSystemTranslator>());
    view->resize(420, 900);
    // The older clip holds 8,000,000 characters, so its read takes long enough to be dropped; the
    // newer one holds 10,000.
    const QString older = QString(8'000'000, QLatin1Char('a'));
    const QString newer = QStringLiteral("b").repeated(10'000);
    const ClipItem a = f.insert(ClipType::text, older);
    const ClipItem b = f.insert(ClipType::text, newer);
    // Inserted clips are listed only after this refresh.
    f.monitor->refresh();
    show();

    // The listed clip comes with the start of its text; the whole of it follows.
    ASSERT_EQ(pane()->inputs().clip->id, b.id);
    ASSERT_TRUE(runUntil([&] { return !pane()->inputs().clip->plainTextIsPrefix; }, 10000));
    EXPECT_EQ(pane()->inputs().clip->plainText, newer);

    // Down and back before the other text is in: its read is dropped, nothing of it is kept.
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_EQ(pane()->inputs().clip->id, a.id);
    // Checked at once: the pane switches to the older clip before any of its whole text has come
    // in.
    EXPECT_TRUE(pane()->inputs().clip->plainTextIsPrefix);
    QTest::keyClick(view.get(), Qt::Key_Up);
    ASSERT_TRUE(runUntil([&] { return !pane()->inputs().clip->plainTextIsPrefix; }, 10000));
    // The reader runs one read at a time: whatever the dropped one was to deliver came before
    // this one's text, or is queued with it.
    ASSERT_TRUE(handlePostedEvents());
    EXPECT_EQ(pane()->inputs().clip->id, b.id);
    // The older clip is second in the list; withWholeText still gives a prefix for it, so nothing
    // of the dropped read was kept.
    ClipItem listedA = f.monitor->clips().at(1);
    ASSERT_EQ(listedA.id, a.id);
    EXPECT_TRUE(view->preview()->withWholeText(listedA).plainTextIsPrefix);

    // Paste takes the whole text the pane holds.
    QTest::keyClick(view.get(), Qt::Key_Return);
    // Checked straight after the key: the callback runs during the click and receives the whole
    // newer text.
    EXPECT_EQ(pastedTexts, QStringList { newer });
}
