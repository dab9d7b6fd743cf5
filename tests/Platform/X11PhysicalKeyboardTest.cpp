#include "Platform/X11PhysicalKeyboard.h"

#include <gtest/gtest.h>

namespace {

TEST(X11PhysicalKeyboardTest, XStateBitsBecomeTheStoredMask)
{
    const quint16 super = 0x40; // Mod4
    const quint16 alt = 0x08; // Mod1
    struct Case
    {
        quint32 state;
        quint32 expected;
    };
    for (const Case& c : {
             Case { 0x40 | 0x01, 0x300 },
             Case { 0x08 | 0x04, 0x1800 },
             Case { 0x02 | 0x10, 0 }, // Lock and Num Lock are dropped
             Case { 0x40 | 0x08 | 0x04 | 0x01, 0x1B00 },
         }) {
        EXPECT_EQ(X11PhysicalKeyboard::appModifiers(c.state, super, alt), c.expected) << c.state;
    }
}

} // namespace
