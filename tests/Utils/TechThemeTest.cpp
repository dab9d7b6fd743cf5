#include "Utils/TechTheme.h"

#include "Support/InMemoryDefaultsStore.h"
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
    void SetUp() override { TechTheme::setDefaultsStore(&store); }
    void TearDown() override { TechTheme::setDefaultsStore(nullptr); }

    InMemoryDefaultsStore store;
};

struct StoredTheme
{
    const char* label;
    std::optional<DefaultsValue> stored;
    AppVisualTheme expected;
};

TEST_F(TechThemeTest, ActiveThemeIsDayOnlyForTheExactDayName)
{
    const StoredTheme cases[] = {
        { "day", DefaultsValue(QStringLiteral("glassDay")), AppVisualTheme::glassDay },
        { "night", DefaultsValue(QStringLiteral("glassNight")), AppVisualTheme::glassNight },
        { "other case", DefaultsValue(QStringLiteral("GlassDay")), AppVisualTheme::glassNight },
        { "trailing blank", DefaultsValue(QStringLiteral("glassDay ")),
            AppVisualTheme::glassNight },
        { "legacy light", DefaultsValue(QStringLiteral("light")), AppVisualTheme::glassNight },
        { "not a string", DefaultsValue(true), AppVisualTheme::glassNight },
        { "absent", std::nullopt, AppVisualTheme::glassNight },
    };
    for (const auto& c : cases) {
        store.remove(QStringLiteral("visual_theme"));
        if (c.stored) {
            store.seed(QStringLiteral("visual_theme"), *c.stored);
        }
        EXPECT_EQ(TechTheme::activeTheme(), c.expected) << c.label;
    }
}

TEST_F(TechThemeTest, ActiveThemeFollowsTheStoreWithoutCaching)
{
    store.seed(QStringLiteral("visual_theme"), QStringLiteral("glassDay"));
    EXPECT_EQ(TechTheme::activePalette(), ThemePalette::day());
    store.setString(QStringLiteral("visual_theme"), QStringLiteral("glassNight"));
    EXPECT_EQ(TechTheme::activePalette(), ThemePalette::night());
}

TEST(ThemePaletteTest, SelectedStrokeKeepsItsOwnOpacityAndOpacitiesMultiply)
{
    EXPECT_NEAR(ThemePalette::night().lineBright.alphaF(), 0.30, 0.005);
    EXPECT_NEAR(ThemePalette::day().lineBright.alphaF(), 0.36, 0.005);
    // "lineBright at 0.5" is half of its own opacity, not a flat 0.5.
    EXPECT_NEAR(
        ThemePalette::withOpacity(ThemePalette::day().lineBright, 0.5).alphaF(), 0.18, 0.005);
    EXPECT_EQ(TechTheme::palette(AppVisualTheme::glassDay), ThemePalette::day());
    EXPECT_EQ(TechTheme::palette(AppVisualTheme::glassNight), ThemePalette::night());
}

struct GridCase
{
    QRectF rect;
    QList<QLineF> lines; // verticals left to right, then horizontals top to bottom
};

TEST(GridOverlayTest, LinesEvery28PixelsWithBothEndsInclusive)
{
    const GridCase cases[] = {
        { QRectF(0, 0, 56, 30),
            { QLineF(0, 0, 0, 30), QLineF(28, 0, 28, 30), QLineF(56, 0, 56, 30),
                QLineF(0, 0, 56, 0), QLineF(0, 28, 56, 28) } },
        { QRectF(0, 0, 0, 0), { QLineF(0, 0, 0, 0), QLineF(0, 0, 0, 0) } },
        { QRectF(10, 5, 30, 27.9),
            { QLineF(10, 5, 10, 32.9), QLineF(38, 5, 38, 32.9), QLineF(10, 5, 40, 5) } },
        { QRectF(0, 0, 27.99, 28),
            { QLineF(0, 0, 0, 28), QLineF(0, 0, 27.99, 0), QLineF(0, 28, 27.99, 28) } },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GridOverlay::lines(c.rect), c.lines) << c.rect.width() << "x" << c.rect.height();
    }
}

TEST(TechThemeFontsTest, SizesArePixelsNotPoints)
{
    EXPECT_EQ(TechTheme::displayFont().pixelSize(), 18);
    EXPECT_EQ(TechTheme::displayFont().weight(), QFont::Bold);
    EXPECT_EQ(TechTheme::labelFont().pixelSize(), 12);
    EXPECT_EQ(TechTheme::systemFont(13, QFont::Bold).pixelSize(), 13);
    EXPECT_EQ(TechTheme::systemFont(13).pointSize(), -1);
    // The families come from Debian packages that the setup installs; the resolved face must be
    // one of them, not whatever fontconfig substitutes for a missing name.
    EXPECT_EQ(QFontInfo(TechTheme::systemFont(13)).family(), QStringLiteral("Inter"));
    EXPECT_TRUE(QFontInfo(TechTheme::monoFont()).fixedPitch());
}

TEST(TechThemeLabelTest, LongLabelShrinksTo78PercentThenIsCutOff)
{
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QFont font = TechTheme::systemFont(11, QFont::DemiBold);
    const QString text = QStringLiteral("Translate this rather long label");
    const qreal natural = TechTheme::labelWidth(text, QString(), font);

    EXPECT_DOUBLE_EQ(TechTheme::paintFittedLabel(
                         painter, QRectF(0, 0, natural + 4, 32), text, {}, font, Qt::black, 0.78),
        1.0);
    const qreal slightlyShort = natural * 0.9;
    EXPECT_NEAR(TechTheme::paintFittedLabel(
                    painter, QRectF(0, 0, slightlyShort, 32), text, {}, font, Qt::black, 0.78),
        0.9, 0.001);
    EXPECT_DOUBLE_EQ(TechTheme::paintFittedLabel(
                         painter, QRectF(0, 0, natural * 0.3, 32), text, {}, font, Qt::black, 0.78),
        0.78);
}

QColor pixelOf(QWidget& widget, QPoint at)
{
    return widget.grab().toImage().pixelColor(at);
}

TEST_F(TechThemeTest, OpenWindowsShowANewThemeAtTheirNextPaint)
{
    store.seed(QStringLiteral("visual_theme"), QStringLiteral("glassNight"));
    TechCard card(false, 10);
    card.resize(200, 100);
    const QColor nightFill = pixelOf(card, QPoint(100, 50));

    store.setString(QStringLiteral("visual_theme"), QStringLiteral("glassDay"));
    const QColor dayFill = pixelOf(card, QPoint(100, 50));
    EXPECT_GT(dayFill.lightness(), nightFill.lightness() + 100);
}

TEST_F(TechThemeTest, StandardControlsTakeThePaletteOfTheActiveTheme)
{
    const QPalette before = QApplication::palette();
    store.seed(QStringLiteral("visual_theme"), QStringLiteral("glassNight"));
    TechTheme::applyToApplication();
    QLineEdit field;
    EXPECT_EQ(field.palette().color(QPalette::Text), ThemePalette::night().text);
    EXPECT_LT(field.palette().color(QPalette::Base).lightness(), 60);

    store.setString(QStringLiteral("visual_theme"), QStringLiteral("glassDay"));
    TechTheme::applyToApplication();
    QCoreApplication::processEvents();
    EXPECT_EQ(field.palette().color(QPalette::Text), ThemePalette::day().text);
    EXPECT_GT(field.palette().color(QPalette::Base).lightness(), 200);
    QApplication::setPalette(before);
}

TEST_F(TechThemeTest, AScrollHandleStandsOutFromItsGrooveInBothThemes)
{
    // By day a near-white handle on a grey groove reads the wrong way round: the handle must be
    // the darker part by day and the lighter one at night.
    for (const auto& [theme, darkerHandle] :
        { std::pair { "glassDay", true }, std::pair { "glassNight", false } }) {
        SCOPED_TRACE(theme);
        store.setString(QStringLiteral("visual_theme"), QString::fromLatin1(theme));
        TechTheme::applyToApplication();
        QScrollBar bar(Qt::Vertical);
        bar.setRange(0, 100);
        bar.setPageStep(25);
        bar.setValue(0);
        bar.resize(14, 300);
        const QImage image = bar.grab().toImage();
        // The handle sits at the top; the groove shows at three quarters down.
        const QColor handle = image.pixelColor(7, 40);
        const QColor groove = image.pixelColor(7, 230);
        if (darkerHandle) {
            EXPECT_LT(handle.lightness() + 40, groove.lightness());
        } else {
            EXPECT_GT(handle.lightness(), groove.lightness() + 40);
        }
    }
}

TEST_F(TechThemeTest, BackgroundIsNeverBlackAndFollowsItsOwnTheme)
{
    store.seed(QStringLiteral("visual_theme"), QStringLiteral("glassDay"));
    TechBackground background(AppVisualTheme::glassNight);
    background.resize(300, 300);
    const QColor night = pixelOf(background, QPoint(150, 150));
    EXPECT_NEAR(night.red(), 31, 8);
    EXPECT_NEAR(night.green(), 33, 8);

    background.setTheme(AppVisualTheme::glassDay);
    const QColor day = pixelOf(background, QPoint(150, 150));
    EXPECT_NEAR(day.red(), 247, 8);
    EXPECT_NEAR(day.blue(), 238, 10);
}

} // namespace

namespace {

TEST(TechThemeSpringTest, SpringSettlesAtTheEndWithLittleOvershoot)
{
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
