/*
 * Tests TechTheme's shared state. The theme source is asked on every activeTheme call, and night
 * is the fallback when there is none. Custom-painted widgets pick up a theme change at their next
 * paint. applyToApplication gives standard controls the theme's palette, including scroll handles
 * that contrast with their groove. TechBackground follows its own theme rather than the active
 * one. springEasing has a set shape. The fixture sets the theme source to a lambda reading
 * `chosen` and clears it in TearDown, so each test steers the theme by assigning that member.
 */
#include "Utils/TechTheme.h"

#include "Utils/TechBackground.h"
#include "Utils/TechCard.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class TechThemeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TechTheme::setThemeSource([this] { return chosen; });
    }
    void TearDown() override { TechTheme::setThemeSource({}); }

    AppVisualTheme chosen = AppVisualTheme::glassNight;
};

TEST_F(TechThemeTest, ActiveThemeAsksTheSourceAtEveryCallAndIsNightWithoutOne)
{
    chosen = AppVisualTheme::glassDay;
    EXPECT_EQ(TechTheme::activeTheme(), AppVisualTheme::glassDay);
    EXPECT_EQ(TechTheme::activePalette(), ThemePalette::day());
    chosen = AppVisualTheme::glassNight;
    EXPECT_EQ(TechTheme::activePalette(), ThemePalette::night());

    // `chosen` is set to Day just before the source is cleared. The Night result therefore comes
    // from the fallback, not from a remembered value.
    chosen = AppVisualTheme::glassDay;
    TechTheme::setThemeSource({});
    EXPECT_EQ(TechTheme::activeTheme(), AppVisualTheme::glassNight);
}

QColor pixelOf(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

TEST_F(TechThemeTest, OpenWindowsShowANewThemeAtTheirNextPaint)
{
    chosen = AppVisualTheme::glassNight;
    TechCard card(false, 10);
    card.resize(200, 100);
    // The card's centre lies inside its fill, clear of the rounded corners.
    const QColor nightFill = pixelOf(card, QPoint(100, 50));

    chosen = AppVisualTheme::glassDay;
    const QColor dayFill = pixelOf(card, QPoint(100, 50));
    EXPECT_GT(dayFill.lightness(), nightFill.lightness() + 100);
}

TEST_F(TechThemeTest, StandardControlsTakeThePaletteOfTheActiveTheme)
{
    // The application palette is global; it is saved here and restored at the end so later tests
    // see the original.
    const QPalette before = QApplication::palette();
    chosen = AppVisualTheme::glassNight;
    TechTheme::applyToApplication();
    QLineEdit field;
    EXPECT_EQ(field.palette().color(QPalette::Text), ThemePalette::night().text);
    EXPECT_LT(field.palette().color(QPalette::Base).lightness(), 60);

    chosen = AppVisualTheme::glassDay;
    TechTheme::applyToApplication();
    // Lets queued events run before the existing field's palette is read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(field.palette().color(QPalette::Text), ThemePalette::day().text);
    EXPECT_GT(field.palette().color(QPalette::Base).lightness(), 200);
    QApplication::setPalette(before);
}

TEST_F(TechThemeTest, AScrollHandleStandsOutFromItsGrooveInBothThemes)
{
    // By day a near-white handle on a grey groove reads the wrong way round: the handle must be
    // the darker part by day and the lighter one at night.
    for (const auto& [theme, darkerHandle] : { std::pair { AppVisualTheme::glassDay, true },
             std::pair { AppVisualTheme::glassNight, false } }) {
        SCOPED_TRACE(rawValue(theme).toStdString());
        chosen = theme;
        TechTheme::applyToApplication();
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        // With page step 25 over the range 0 to 100, the handle takes about 25 / 125, a fifth of
        // the length. At value 0 it covers y = 40 and leaves y = 230 to the groove.
        bar.setPageStep(25);
        bar.setValue(0);
        bar.resize(14, 300);
        const QImage image = bar.grab().toImage();
        // The handle sits at the top; the groove shows at three quarters down.
        const QColor handle = image.pixelColor(7, 40);
        const QColor groove = image.pixelColor(7, 230);
        if (darkerHandle) {
            // The handle must be at least 40 lightness units darker than the groove.
            EXPECT_LT(handle.lightness() + 40, groove.lightness());
        } else {
            EXPECT_GT(handle.lightness(), groove.lightness() + 40);
        }
    }
}

TEST_F(TechThemeTest, BackgroundIsNeverBlackAndFollowsItsOwnTheme)
{
    chosen = AppVisualTheme::glassDay;
    // The active theme is Day but the background is built for Night. Its night colours show that
    // it ignores the active theme.
    TechBackground background(AppVisualTheme::glassNight);
    background.resize(300, 300);
    const QColor night = pixelOf(background, QPoint(150, 150));
    EXPECT_NEAR(night.red(), 31, 8);
    EXPECT_NEAR(night.green(), 33, 8);

    background.setTheme(AppVisualTheme::glassDay);
    const QColor day = pixelOf(background, QPoint(150, 150));
    // Day is near-white, with slightly less blue.
    EXPECT_NEAR(day.red(), 247, 8);
    EXPECT_NEAR(day.blue(), 238, 10);
}

} // namespace

namespace {

TEST(TechThemeSpringTest, SpringSettlesAtTheEndWithLittleOvershoot)
{
    // The curve must be custom and run from 0 to 1. Samples every 1/20 never pass 1.01 and rise
    // strictly up to progress 0.4, and by 0.6 the value is within 0.03 of the end.
    const QEasingCurve spring = TechTheme::springEasing();
    EXPECT_EQ(spring.type(), QEasingCurve::Custom);
    EXPECT_DOUBLE_EQ(spring.valueForProgress(0.0), 0.0);
    EXPECT_DOUBLE_EQ(spring.valueForProgress(1.0), 1.0);
    qreal previous = 0;
    for (int i = 1; i <= 20; ++i) {
        const qreal value = spring.valueForProgress(i / 20.0);
        EXPECT_LE(value, 1.01);
        if (i <= 8) {
            EXPECT_GT(value, previous); // rising until it nears the end
        }
        previous = value;
    }
    EXPECT_NEAR(spring.valueForProgress(0.6), 1.0, 0.03);
}

} // namespace
