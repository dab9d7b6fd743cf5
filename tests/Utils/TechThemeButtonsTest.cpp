/*
 * Pixel tests for the primary and secondary button styles and for ThemeModePicker. Each widget is
 * rendered with grab() and probed at fixed points. The fixture points TechTheme's theme source at
 * its own `chosen` member, so setTheme changes what the next paint sees without touching any
 * widget. The tests cover: a primary fill that is the same green in every theme with a white
 * label, press effects, repaint after a theme change, dimming when disabled, single-line long
 * titles, and the picker reporting every click and moving its highlight.
 */
#include "Support/RunUntil.h"
#include "Utils/TechPrimaryButtonStyle.h"
#include "Utils/TechSecondaryButtonStyle.h"
#include "Utils/TechTheme.h"
#include "Utils/ThemeModePicker.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TechThemeButtonsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda captures the fixture. TearDown must clear the source, or it would outlive the
        // object it reads.
        TechTheme::setThemeSource([this] { return chosen; });
    }
    void TearDown() override { TechTheme::setThemeSource({}); }

    void setTheme(AppVisualTheme theme) { chosen = theme; }

    AppVisualTheme chosen = AppVisualTheme::glassNight;
};

QImage imageOf(QWidget& widget)
{
    return widget.grab().toImage();
}

bool isWhite(const QColor& c)
{
    // Each channel above 240 counts as white, which lets antialiased label pixels through.
    return c.red() > 240 && c.green() > 240 && c.blue() > 240;
}

TEST_F(TechThemeButtonsTest, PrimaryButtonIsTheSameGreenInBothThemesWithAWhiteLabel)
{
    for (const AppVisualTheme theme : allAppVisualThemes) {
        setTheme(theme);
        QPushButton button(QStringLiteral("Paste"));
        TechPrimaryButtonStyle::apply(&button, QStringLiteral("arrowshape.turn.up.right"));
        button.resize(button.sizeHint());
        // The size hint fixes the height at 32 whatever the theme.
        EXPECT_EQ(button.height(), 32);
        const QImage image = imageOf(button);
        // (4, 16) is on the left edge at mid-height, inside the fill but left of the label.
        EXPECT_EQ(image.pixelColor(4, 16), QColor(32, 138, 78)) << rawValue(theme).toStdString();
        bool whiteInLabel = false;
        // The scan skips 12 pixels at each side and keeps rows 8 to 23, where the label lies. It
        // stops at the first white pixel.
        for (int x = 12; x < image.width() - 12 && !whiteInLabel; ++x) {
            for (int y = 8; y < 24 && !whiteInLabel; ++y) {
                whiteInLabel = isWhite(image.pixelColor(x, y));
            }
        }
        EXPECT_TRUE(whiteInLabel) << rawValue(theme).toStdString();
    }
}

TEST_F(TechThemeButtonsTest, PressedPrimaryShrinksAboutItsCentrePressedSecondaryOnlyDarkens)
{
    QPushButton primary(QStringLiteral("Copy"));
    TechPrimaryButtonStyle::apply(&primary);
    primary.resize(120, 32);
    EXPECT_EQ(imageOf(primary).pixelColor(2, 16), QColor(32, 138, 78));
    primary.setDown(true);
    // 4 % of 120 pixels leaves 2.4 pixels on each side uncovered.
    EXPECT_NE(imageOf(primary).pixelColor(1, 16), QColor(32, 138, 78));
    // x = 6 lies beyond the 2.4 pixels left uncovered by the press, so it is still green.
    EXPECT_EQ(imageOf(primary).pixelColor(6, 16), QColor(32, 138, 78));

    QPushButton secondary(QStringLiteral("Translate"));
    TechSecondaryButtonStyle::apply(&secondary);
    secondary.resize(120, 32);
    // x = 3 is inside the secondary fill near its left edge; it is the same probe point as in the
    // next test.
    const QColor atRest = imageOf(secondary).pixelColor(3, 16);
    secondary.setDown(true);
    const QColor pressed = imageOf(secondary).pixelColor(3, 16);
    EXPECT_NE(atRest, pressed);
    // Not scaled: the fill still reaches the same pixel, and the outline stays at the edge.
    EXPECT_NE(pressed, secondary.palette().color(QPalette::Window));
    EXPECT_EQ(secondary.sizeHint().height(), 32);
}

TEST_F(TechThemeButtonsTest, SecondaryButtonFollowsTheThemeAtItsNextPaint)
{
    QPushButton button(QStringLiteral("Refresh"));
    TechSecondaryButtonStyle::apply(&button);
    button.resize(100, 32);
    setTheme(AppVisualTheme::glassNight);
    const QColor night = imageOf(button).pixelColor(3, 16);
    setTheme(AppVisualTheme::glassDay);
    const QColor day = imageOf(button).pixelColor(3, 16);
    // Lightness runs from 0 to 255, so a gap of more than 100 means the day fill is clearly
    // lighter.
    EXPECT_GT(day.lightness(), night.lightness() + 100);
}

TEST_F(TechThemeButtonsTest, DisabledButtonsLookDimmed)
{
    QPushButton button(QStringLiteral("Paste"));
    TechPrimaryButtonStyle::apply(&button);
    button.resize(100, 32);
    const QColor enabled = imageOf(button).pixelColor(4, 16);
    button.setEnabled(false);
    const QColor disabled = imageOf(button).pixelColor(4, 16);
    // Only a change is required, not a particular dimmed colour.
    EXPECT_NE(enabled, disabled);
}

TEST_F(TechThemeButtonsTest, LongTitleKeepsOneLineAndTheFixedHeight)
{
    QPushButton button(QStringLiteral("A much longer secondary title than fits"));
    TechSecondaryButtonStyle::apply(&button);
    button.resize(80, 32);
    EXPECT_EQ(button.height(), 32);
    // Nothing of the label is drawn in the lower or upper quarter: it was not wrapped.
    const QImage image = imageOf(button);
    // Column 3 serves as the reference for rows 4 and 27. Any label ink drawn into those rows
    // between x = 12 and x = 67 would differ from it.
    for (int x = 12; x < 68; ++x) {
        EXPECT_EQ(image.pixelColor(x, 4), image.pixelColor(3, 4)) << x;
        EXPECT_EQ(image.pixelColor(x, 27), image.pixelColor(3, 27)) << x;
    }
}

TEST_F(TechThemeButtonsTest, PickerAssignsOnEveryClickAndItsHighlightFollowsTheBinding)
{
    AppVisualTheme bound = AppVisualTheme::glassDay;
    QList<AppVisualTheme> assigned;
    // The getter reads `bound`. The setter records every call, then updates both `bound` and the
    // theme source, as a settings store would.
    ThemeModePicker picker([&] { return bound; },
        [&](AppVisualTheme theme) {
            assigned << theme;
            bound = theme;
            setTheme(theme);
        });
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    // The picker has a fixed 80 × 36 size.
    EXPECT_EQ(picker.size(), QSize(80, 36));
    EXPECT_EQ(picker.button(AppVisualTheme::glassDay)->toolTip(), QStringLiteral("Day"));
    EXPECT_EQ(picker.button(AppVisualTheme::glassNight)->toolTip(), QStringLiteral("Night"));

    QTest::mouseClick(picker.button(AppVisualTheme::glassNight), Qt::LeftButton);
    // Night is clicked twice. The second click repeats a choice already bound, and must still
    // reach the setter.
    QTest::mouseClick(picker.button(AppVisualTheme::glassNight), Qt::LeftButton);
    EXPECT_EQ(assigned,
        (QList<AppVisualTheme> { AppVisualTheme::glassNight, AppVisualTheme::glassNight }));
    // The highlight springs over; its end is where it comes to rest.
    const QColor accent = ThemePalette::night().accent;
    // The probes sit two pixels inside (42, 4) for Night and (4, 4) for Day. The highlight
    // animates, so the pixel is polled rather than read once.
    EXPECT_TRUE(
        runUntil([&] { return imageOf(picker).pixelColor(42 + 2, 4 + 2) == accent; }, 30000))
        << "the highlight never reached Night";
    QImage image = imageOf(picker);
    EXPECT_EQ(image.pixelColor(42 + 2, 4 + 2), accent);
    EXPECT_NE(image.pixelColor(4 + 2, 4 + 2), accent);

    // A change made elsewhere (the settings store) moves the highlight on refresh.
    bound = AppVisualTheme::glassDay;
    setTheme(AppVisualTheme::glassDay);
    // refresh re-reads the getter, which now reports Day even though no click happened.
    picker.refresh();
    EXPECT_TRUE(runUntil(
        [&] { return imageOf(picker).pixelColor(4 + 2, 4 + 2) == ThemePalette::day().accent; },
        30000))
        << "the highlight never reached Day";
    EXPECT_NE(imageOf(picker).pixelColor(42 + 2, 4 + 2), ThemePalette::day().accent);
}

} // namespace
