/*
 * Walks every settings tab under the day and night themes, clicking each tab button and checking
 * that the highlight and page animate only when the tab really changes, then settle with the
 * highlight exactly over the button. For each settled tab it grows the window by however far the
 * pages overflow the scroll viewport, grabs a picture, puts the fixed size back, and checks from a
 * corner pixel that the picture's darkness matches the theme. Pictures are written to disk only
 * when the screenshot folder variable is set.
 */
#include "Features/Settings/SettingsTabSwitcher.h"
#include "Features/Settings/SettingsTestFixture.h"
#include "Support/InMemoryCredentialStore.h"

#include <QAbstractButton>
#include <QDir>
#include <QScrollArea>
#include <QTest>

namespace {

// Every tab in both themes, painted whole (the panel grown to the tab's full height so nothing
// is hidden below the scroll edge). Setting VELLISENT_SCREENSHOT_DIR keeps the pictures
// (docs/settings-<tab>-<theme>.png).
TEST(SettingsScreenshotTest, PaintsEveryTabInBothThemes)
{
    InMemoryCredentialStore credentials;
    SettingsTestFixture f(credentials);
    SettingsView* view = f.open();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    const QString keep = qEnvironmentVariable("VELLISENT_SCREENSHOT_DIR");

    for (AppVisualTheme theme : { AppVisualTheme::glassDay, AppVisualTheme::glassNight }) {
        f.settings->setVisualTheme(theme);
        for (SettingsTab tab : allSettingsTabs) {
            // The first tab of each pass may already be selected, in which case the click starts
            // no movement; moves records which case applies.
            const bool moves = tab != view->selectedTab();
            view->tabSwitcher()->button(tab)->click();
            // The highlight and the page spring over to the new tab, then settle exactly.
            EXPECT_EQ(view->tabSwitcher()->isMoving(), moves) << rawValue(tab).toStdString();
            EXPECT_EQ(view->pageOffset() > 0, moves) << rawValue(tab).toStdString();
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !view->tabSwitcher()->isMoving() && view->pageOffset() == 0; }, 3000));
            EXPECT_EQ(view->tabSwitcher()->highlightRect(),
                QRectF(view->tabSwitcher()->button(tab)->geometry()));
            QCoreApplication::processEvents();
            QWidget* pages = view->scrollArea()->widget();
            // Extra height is how far the pages' preferred height exceeds the viewport, clamped at
            // zero so a short tab never shrinks the window; a 900 px sizeHint in a 400 px viewport
            // adds 500.
            const int extra = std::max(
                0, pages->sizeHint().height() - view->scrollArea()->viewport()->height());
            view->setFixedSize(SettingsView::fixedWidth, SettingsView::fixedHeight + extra);
            QCoreApplication::processEvents();
            const QImage image = view->grab().toImage();
            // Restored before the next tab so each tab's overflow is measured from the fixed
            // height.
            view->setFixedSize(SettingsView::fixedWidth, SettingsView::fixedHeight);
            EXPECT_FALSE(image.isNull());
            const QColor corner = image.pixelColor(3, 3);
            // Lightness runs 0 to 255, so under 128 counts as dark, and that must hold exactly for
            // the night theme.
            const bool dark = corner.lightness() < 128;
            EXPECT_EQ(dark, theme == AppVisualTheme::glassNight) << rawValue(tab).toStdString();
            if (!keep.isEmpty()) {
                // mkpath creates any missing parent folders and succeeds if the folder already
                // exists.
                QDir().mkpath(keep);
                image.save(QDir(keep).filePath(
                    QStringLiteral("settings-%1-%2.png")
                        .arg(rawValue(tab),
                            theme == AppVisualTheme::glassDay ? QStringLiteral("day")
                                                              : QStringLiteral("night"))));
            }
        }
    }
}

} // namespace
