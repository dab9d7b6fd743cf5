/*
 * Drives real key and mouse input through a window holding a line edit and the picker. It checks
 * that the keyboard focus ring appears on whichever picker button Tab reaches and on neither after
 * a click. The theme source and the picker both read the local `bound`, which the source must stop
 * referring to before the test returns.
 */
#include "Utils/ThemeModePicker.h"

#include "Support/RealInput.h"
#include "Support/RunUntil.h"
#include "Utils/KeyboardFocusRing.h"
#include "Utils/TechTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the pixels whose summed RGB distance from the accent is under 60.
int ringPixels(const QImage& image, const QRect& around, const QColor& accent)
{
    int count = 0;
    for (int y = around.top(); y <= around.bottom(); ++y) {
        for (int x = around.left(); x <= around.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green())
                    + std::abs(c.blue() - accent.blue())
                < 60) {
                ++count;
            }
        }
    }
    return count;
}

} // namespace

// Real Tab presses move through the picker's two buttons as through any control of the
// settings window, and the one with the keyboard has the ring around it; a click shows none.
TEST(ThemeModePickerTest, TabShowsTheRingOnEachButtonAndAClickShowsNone)
{
    AppVisualTheme bound = AppVisualTheme::glassNight;
    TechTheme::setThemeSource([&] { return bound; });
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    auto* picker = new ThemeModePicker(
        [&] { return bound; }, [&](AppVisualTheme theme) { bound = theme; }, &window);
    layout->addWidget(field);
    layout->addWidget(picker);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::OtherFocusReason);

    QAbstractButton* day = picker->button(AppVisualTheme::glassDay);
    QAbstractButton* night = picker->button(AppVisualTheme::glassNight);
    const QColor accent = TechTheme::activePalette().accent;
    // The picker's own pixels just outside a button, where its ring lies.
    const auto ringAround = [&](QAbstractButton* button) {
        const QImage image = picker->grab().toImage();
        const QRect outer = button->geometry().adjusted(-3, -3, 3, 3);
        // Only a 2-pixel strip is counted: the top edge of the button's rectangle grown by 3
        // pixels on each side.
        return ringPixels(image, QRect(outer.left(), outer.top(), outer.width(), 2), accent);
    };
    // A baseline taken before any button has focus, so accent-like pixels already present are not
    // mistaken for a ring.
    const int without = ringAround(day);

    for (QAbstractButton* button : { day, night }) {
        SCOPED_TRACE(qPrintable(button->toolTip()));
        ASSERT_TRUE(realinput::key(QStringLiteral("Tab")));
        // The loop's order makes the first Tab from the field land on Day and the second on Night.
        ASSERT_TRUE(runUntil([&] { return button->hasFocus(); }, 10000));
        EXPECT_TRUE(KeyboardFocusRing::shows(button));
        EXPECT_GT(ringAround(button), without + 10) << "no ring painted";
    }
    // Focus is now on Night, so Day's strip must be back at the baseline.
    EXPECT_LE(ringAround(day), without) << "the ring stayed behind";

    ASSERT_TRUE(realinput::click(day));
    // The click is complete once the setter has bound Day.
    ASSERT_TRUE(runUntil([&] { return bound == AppVisualTheme::glassDay; }, 10000));
    EXPECT_FALSE(KeyboardFocusRing::shows(day));
    EXPECT_FALSE(KeyboardFocusRing::shows(night));
    TechTheme::setThemeSource({});
}
