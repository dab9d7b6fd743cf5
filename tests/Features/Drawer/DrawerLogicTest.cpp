/*
 * Checks the drawer's pure logic with tables of cases: where the panel's frame lies for an area,
 * edge and width, where it lies part-way through a slide, how long a slide takes, which single
 * action the key router picks for a key, modifiers, list state, focus and typed text, and how the
 * selection and filter tab move over a list of clip ids. Each row carries a label streamed into
 * its failure message, so a failing row names itself. Every expectation compares a value returned
 * by a static function, so no panel, view or window is built here.
 */
#include "Features/Drawer/DrawerGeometry.h"
#include "Features/Drawer/DrawerKeyRouter.h"
#include "Features/Drawer/DrawerSelection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One row of the frame table: a requested width that may be out of range or not a number, and
// whether the off-screen hidden frame is wanted instead of the shown one.
struct FrameCase
{
    const char* label;
    // The area the frame is placed in, either a whole screen or a work area with desktop panels
    // taken out.
    QRect available;
    DrawerEdge edge;
    double width;
    bool hidden;
    QRect expected;
};

TEST(DrawerGeometryTest, FramePerEdgeWidthAndVisibility)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect workArea(100, 30, 1600, 900); // panels on the left and at the top
    // A width that is not a number must not reach the rect; the table expects it to fall back to
    // 420.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Widths are clamped to 320 through 520, so 200 gives 320 and the right frame starts at 1920 -
    // 320 = 1600. A shown right frame ends at the area's right edge and a hidden one starts there
    // (1700 for the work area); a hidden left frame ends at the area's left edge, so 100 - 520 =
    // -420. The fallback row implies an area ending at x 1200, 800 high from y 0.
    const FrameCase cases[] = {
        { "right shown", screen, DrawerEdge::right, 420, false, QRect(1500, 0, 420, 1080) },
        { "right hidden lies just beyond", screen, DrawerEdge::right, 420, true,
            QRect(1920, 0, 420, 1080) },
        { "left shown", screen, DrawerEdge::left, 420, false, QRect(0, 0, 420, 1080) },
        { "left hidden lies wholly left", screen, DrawerEdge::left, 420, true,
            QRect(-420, 0, 420, 1080) },
        { "too narrow gives 320", screen, DrawerEdge::right, 200, false,
            QRect(1600, 0, 320, 1080) },
        { "too wide gives 520", screen, DrawerEdge::right, 900, false, QRect(1400, 0, 520, 1080) },
        { "negative gives 320", screen, DrawerEdge::left, -50, true, QRect(-320, 0, 320, 1080) },
        { "not a number gives 420", screen, DrawerEdge::right, nan, false,
            QRect(1500, 0, 420, 1080) },
        { "work area right", workArea, DrawerEdge::right, 340, false, QRect(1360, 30, 340, 900) },
        { "work area right hidden", workArea, DrawerEdge::right, 340, true,
            QRect(1700, 30, 340, 900) },
        { "work area left", workArea, DrawerEdge::left, 520, false, QRect(100, 30, 520, 900) },
        { "work area left hidden", workArea, DrawerEdge::left, 520, true,
            QRect(-420, 30, 520, 900) },
        { "no screen", DrawerGeometry::fallbackArea(), DrawerEdge::right, 420, false,
            QRect(780, 0, 420, 800) },
    };
    for (const auto& c : cases) {
        // QRect equality compares position and size together, so both the offset and the clamped
        // width must match.
        EXPECT_EQ(DrawerGeometry::frame(c.available, c.edge, c.width, c.hidden), c.expected)
            << c.label;
    }
}

TEST(DrawerGeometryTest, SlidingPanelKeepsItsSizeAndMovesAcrossTheEdge)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect workArea(100, 30, 1600, 900);
    struct Case
    {
        const char* label;
        QRect available;
        DrawerEdge edge;
        // Pixels of the panel inside the area, clamped to 0 through the width: -5 counts as fully
        // hidden and 999 as fully shown.
        int revealed;
        QRect expected;
    };
    // The panel keeps its 420 width while only x moves: on the right x = area right - revealed,
    // 1920 - 210 = 1710; on the left x = area left - 420 + revealed, 100 - 420 + 100 = -220.
    const Case cases[] = {
        { "right, fully shown", screen, DrawerEdge::right, 420, QRect(1500, 0, 420, 1080) },
        { "right, halfway", screen, DrawerEdge::right, 210, QRect(1710, 0, 420, 1080) },
        { "right, hidden lies beyond the edge", screen, DrawerEdge::right, 0,
            QRect(1920, 0, 420, 1080) },
        { "left, fully shown", screen, DrawerEdge::left, 420, QRect(0, 0, 420, 1080) },
        { "left, halfway shows the inner half", screen, DrawerEdge::left, 210,
            QRect(-210, 0, 420, 1080) },
        { "left, below nothing is hidden", screen, DrawerEdge::left, -5,
            QRect(-420, 0, 420, 1080) },
        { "beyond the width is the full panel", workArea, DrawerEdge::right, 999,
            QRect(1280, 30, 420, 900) },
        { "work area left", workArea, DrawerEdge::left, 100, QRect(-220, 30, 420, 900) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrawerGeometry::slideFrame(c.available, c.edge, 420, c.revealed), c.expected)
            << c.label;
    }
    // The ends of the slide are the shown and the hidden frame.
    for (const DrawerEdge edge : allDrawerEdges) {
        // Revealed equal to the width and revealed 0 must give frame's shown and hidden rects for
        // each edge, so a slide begins and ends exactly at the static frames.
        EXPECT_EQ(DrawerGeometry::slideFrame(workArea, edge, 340, 340),
            DrawerGeometry::frame(workArea, edge, 340, false));
        EXPECT_EQ(DrawerGeometry::slideFrame(workArea, edge, 340, 0),
            DrawerGeometry::frame(workArea, edge, 340, true));
    }
}

// Pins the millisecond duration of a slide for each speed setting.
TEST(DrawerGeometryTest, SlideDurationPerSpeed)
{
    EXPECT_EQ(DrawerGeometry::slideDurationMs(DrawerAnimationSpeed::fast), 120);
    EXPECT_EQ(DrawerGeometry::slideDurationMs(DrawerAnimationSpeed::normal), 220);
    EXPECT_EQ(DrawerGeometry::slideDurationMs(DrawerAnimationSpeed::slow), 360);
}

using Action = DrawerKeyDecision::Action;

// One row of the key table; focus defaults to the search field, so only the editor rows name it.
// An empty expected {} is the default decision, which the labels call passing the key on.
struct KeyCase
{
    const char* label;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool hasSelection;
    int clipCount;
    DrawerKeyDecision expected;
    DrawerKeyFocus focus = DrawerKeyFocus::searchField;
};

TEST(DrawerKeyRouterTest, KeyModifiersAndStateGiveOneAction)
{
    const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    // Keypad keys arrive with the keypad modifier, which must not stop Enter pasting or Ctrl plus
    // a keypad digit.
    const auto keypad = Qt::KeyboardModifiers(Qt::KeypadModifier);
    const auto editor = DrawerKeyFocus::editor;
    // Ctrl plus a digit pastes at index digit - 1 only while that index is inside the list: Ctrl+4
    // of 4 gives 3, Ctrl+5 of 4 and Ctrl+0 give nothing. Shift does not stop a Ctrl+digit paste,
    // yet Shift on Return or the arrows, Ctrl on Return or Left, and Ctrl+Shift on Down leave the
    // key to the focused widget.
    const KeyCase cases[] = {
        { "Return pastes the selection", Qt::Key_Return, none, true, 3, { Action::pasteSelected } },
        { "Return without selection passes on", Qt::Key_Return, none, false, 3, {} },
        { "Return with an empty list passes on", Qt::Key_Return, none, false, 0, {} },
        { "keypad Enter pastes like Return", Qt::Key_Enter, keypad, true, 3,
            { Action::pasteSelected } },
        { "Shift+Return is left to the editor", Qt::Key_Return, shift, true, 3, {} },
        { "Ctrl+Return is not a paste", Qt::Key_Return, ctrl, true, 3, {} },
        { "Up", Qt::Key_Up, none, true, 3, { Action::previousClip } },
        { "Down", Qt::Key_Down, none, false, 3, { Action::nextClip } },
        { "Ctrl+Up moves like Up", Qt::Key_Up, ctrl, true, 3, { Action::previousClip } },
        { "Ctrl+Down moves like Down", Qt::Key_Down, ctrl, true, 3, { Action::nextClip } },
        { "Shift+Down selects text in the field", Qt::Key_Down, shift, true, 3, {} },
        { "Ctrl+Shift+Down is not a move", Qt::Key_Down, ctrl | shift, true, 3, {} },
        { "Left", Qt::Key_Left, none, true, 3, { Action::previousFilter } },
        { "Right", Qt::Key_Right, none, false, 0, { Action::nextFilter } },
        { "Ctrl+Left is the field's word jump", Qt::Key_Left, ctrl, true, 3, {} },
        { "Ctrl+1 pastes the first", Qt::Key_1, ctrl, false, 3, { Action::pasteAt, 0 } },
        { "Ctrl+4 of 4", Qt::Key_4, ctrl, true, 4, { Action::pasteAt, 3 } },
        { "Ctrl+5 of 4 passes on", Qt::Key_5, ctrl, true, 4, {} },
        { "Ctrl+9 of 12", Qt::Key_9, ctrl, true, 12, { Action::pasteAt, 8 } },
        { "Ctrl+0 passes on", Qt::Key_0, ctrl, true, 12, {} },
        { "Ctrl+Shift+2 still pastes", Qt::Key_2, ctrl | shift, true, 3, { Action::pasteAt, 1 } },
        { "Ctrl+keypad 3", Qt::Key_3, ctrl | keypad, true, 3, { Action::pasteAt, 2 } },
        { "a bare digit is typed", Qt::Key_1, none, true, 3, {} },
        { "Ctrl+F focuses the search", Qt::Key_F, ctrl, true, 3, { Action::focusSearch } },
        { "Ctrl+V is a label only", Qt::Key_V, ctrl, true, 3, {} },
        { "a letter is typed", Qt::Key_A, none, true, 3, {} },
        { "Escape belongs to the panel", Qt::Key_Escape, none, true, 3, {} },
        // With the preview's editor at the keyboard the arrows are its own; the pastes stay.
        { "editor: Left moves its cursor", Qt::Key_Left, none, true, 3, {}, editor },
        { "editor: Right", Qt::Key_Right, none, true, 3, {}, editor },
        { "editor: Up", Qt::Key_Up, none, true, 3, {}, editor },
        { "editor: Down", Qt::Key_Down, none, true, 3, {}, editor },
        { "editor: Ctrl+Down", Qt::Key_Down, ctrl, true, 3, {}, editor },
        { "editor: keypad Up", Qt::Key_Up, keypad, true, 3, {}, editor },
        { "editor: Return still pastes", Qt::Key_Return, none, true, 3, { Action::pasteSelected },
            editor },
        { "editor: Ctrl+2 still pastes", Qt::Key_2, ctrl, true, 3, { Action::pasteAt, 1 }, editor },
    };
    for (const auto& c : cases) {
        const DrawerKeyDecision decision
            = DrawerKeyRouter::route(c.key, c.modifiers, c.hasSelection, c.clipCount, c.focus);
        EXPECT_EQ(decision, c.expected) << c.label;
        // The consumed flag must agree with the action, true exactly when it is not passOn, so the
        // two can never drift apart.
        EXPECT_EQ(decision.consumed(), c.expected.action != Action::passOn) << c.label;
    }
}

// Typing reaches the search field from wherever a click left the keyboard, but never takes the
// editor's characters; Tab walks the controls and keeps its tab character only in an editor the
// user entered.
TEST(DrawerKeyRouterTest, TypingAndTabDependOnWhereTheKeyboardIs)
{
    using Focus = DrawerKeyFocus;
    const auto none = Qt::KeyboardModifiers(Qt::NoModifier);
    const auto ctrl = Qt::KeyboardModifiers(Qt::ControlModifier);
    const auto shift = Qt::KeyboardModifiers(Qt::ShiftModifier);
    const auto alt = Qt::KeyboardModifiers(Qt::AltModifier);
    const auto keypad = Qt::KeyboardModifiers(Qt::KeypadModifier);
    // Each row pairs a key code with the text that key would type, as a real key event carries
    // both; Ctrl+A's control character, Alt+T and F5's empty text all pass on.
    struct Case
    {
        const char* label;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        Focus focus;
        Action expected;
    };
    // Editor and editorByTab differ only for a plain Tab: it types into an editor the user entered
    // but leaves one reached by Tab, while Ctrl+Tab and Shift+Tab still leave an entered editor.
    // Space on a control passes on so the control gets it, yet a letter there goes to the search.
    const Case cases[] = {
        { "a letter in the field is the field's", Qt::Key_A, none, "a", Focus::searchField,
            Action::passOn },
        { "a letter after a click", Qt::Key_A, none, "a", Focus::elsewhere, Action::typeInSearch },
        { "a capital", Qt::Key_B, shift, "B", Focus::elsewhere, Action::typeInSearch },
        { "a keypad digit", Qt::Key_7, keypad, "7", Focus::elsewhere, Action::typeInSearch },
        { "a space after a click", Qt::Key_Space, none, " ", Focus::elsewhere,
            Action::typeInSearch },
        { "a letter on a button", Qt::Key_A, none, "a", Focus::control, Action::typeInSearch },
        { "Space presses the button", Qt::Key_Space, none, " ", Focus::control, Action::passOn },
        { "Backspace corrects the search", Qt::Key_Backspace, none, "\b", Focus::elsewhere,
            Action::typeInSearch },
        { "a letter in the editor", Qt::Key_A, none, "a", Focus::editor, Action::passOn },
        { "a letter in an editor reached by Tab", Qt::Key_A, none, "a", Focus::editorByTab,
            Action::passOn },
        { "Ctrl+A is no typing", Qt::Key_A, ctrl, "\x01", Focus::elsewhere, Action::passOn },
        { "Alt+T is no typing", Qt::Key_T, alt, "t", Focus::elsewhere, Action::passOn },
        { "a key without text", Qt::Key_F5, none, "", Focus::elsewhere, Action::passOn },
        { "Escape stays the panel's", Qt::Key_Escape, none, "\x1b", Focus::elsewhere,
            Action::passOn },
        { "Ctrl+F from a button", Qt::Key_F, ctrl, "\x06", Focus::control, Action::focusSearch },
        { "Ctrl+F from the editor", Qt::Key_F, ctrl, "\x06", Focus::editor, Action::focusSearch },
        { "Tab from the field", Qt::Key_Tab, none, "\t", Focus::searchField, Action::focusNext },
        { "Tab from a button", Qt::Key_Tab, none, "\t", Focus::control, Action::focusNext },
        { "Tab after a click", Qt::Key_Tab, none, "\t", Focus::elsewhere, Action::focusNext },
        { "Tab leaves an editor reached by Tab", Qt::Key_Tab, none, "\t", Focus::editorByTab,
            Action::focusNext },
        { "Tab types a tab in an entered editor", Qt::Key_Tab, none, "\t", Focus::editor,
            Action::passOn },
        { "Ctrl+Tab leaves an entered editor", Qt::Key_Tab, ctrl, "", Focus::editor,
            Action::focusNext },
        { "Shift+Tab leaves an entered editor", Qt::Key_Backtab, shift, "", Focus::editor,
            Action::focusPrevious },
        { "Shift+Tab from the field", Qt::Key_Backtab, shift, "", Focus::searchField,
            Action::focusPrevious },
        { "Alt+Tab is the desktop's", Qt::Key_Tab, alt, "", Focus::searchField, Action::passOn },
        // The drawer's own keys act as before, wherever the keyboard is.
        { "Return after a click pastes", Qt::Key_Return, none, "\r", Focus::elsewhere,
            Action::pasteSelected },
        { "Down on a button", Qt::Key_Down, none, "", Focus::control, Action::nextClip },
    };
    for (const Case& c : cases) {
        // Every row routes with a selection and three clips, so only key, modifiers, focus and
        // text vary between rows.
        const DrawerKeyDecision decision = DrawerKeyRouter::route(
            c.key, c.modifiers, true, 3, c.focus, QString::fromLatin1(c.text));
        EXPECT_EQ(decision.action, c.expected) << c.label;
    }
}

using Id = DrawerSelection::Id;

// Shared three-id list, in the order the rows are shown from top to bottom.
const QStringList abc { "a", "b", "c" };

// delta is the step through the list: -1 moves up, 1 moves down.
struct MoveCase
{
    const char* label;
    Id current;
    QStringList ids;
    int delta;
    Id expected;
};

TEST(DrawerSelectionTest, MovesAreClampedAndStartAtTheEndsWithoutASelection)
{
    // Moves clamp at the ends rather than wrap. With no selection, or one not in the list such as
    // "gone", down starts at the first id and up at the last; an empty list gives nullopt whatever
    // was selected.
    const MoveCase cases[] = {
        { "down", Id("a"), abc, 1, Id("b") },
        { "up", Id("b"), abc, -1, Id("a") },
        { "up on the first stays", Id("a"), abc, -1, Id("a") },
        { "down on the last stays", Id("c"), abc, 1, Id("c") },
        { "up with nothing selected goes to the last", std::nullopt, abc, -1, Id("c") },
        { "down with nothing selected goes to the first", std::nullopt, abc, 1, Id("a") },
        { "a selection no longer listed counts as none", Id("gone"), abc, 1, Id("a") },
        { "empty list clears", Id("a"), {}, 1, std::nullopt },
        { "empty list clears going up", std::nullopt, {}, -1, std::nullopt },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DrawerSelection::moved(c.current, c.ids, c.delta), c.expected) << c.label;
    }
}

TEST(DrawerSelectionTest, ListChangesKeepAListedSelectionAndResultsSelectOnlyListedClips)
{
    // A new capture on top keeps the selection further down.
    EXPECT_EQ(DrawerSelection::afterListChange(Id("b"), { "new", "a", "b", "c" }), Id("b"));
    // A search that drops the selection selects the first match.
    EXPECT_EQ(DrawerSelection::afterListChange(Id("b"), { "c", "a" }), Id("c"));
    // With nothing selected, a non-empty list selects its first id; an empty list leaves nothing
    // selected even when "a" was selected before.
    EXPECT_EQ(DrawerSelection::afterListChange(std::nullopt, abc), Id("a"));
    EXPECT_EQ(DrawerSelection::afterListChange(Id("a"), {}), std::nullopt);

    // afterResult takes the result only when it is listed; an unlisted or absent result keeps the
    // current selection, and with no current one a listed result is taken.
    EXPECT_EQ(DrawerSelection::afterResult(Id("a"), Id("c"), abc), Id("c"));
    EXPECT_EQ(DrawerSelection::afterResult(Id("a"), Id("elsewhere"), abc), Id("a"));
    EXPECT_EQ(DrawerSelection::afterResult(Id("a"), std::nullopt, abc), Id("a"));
    EXPECT_EQ(DrawerSelection::afterResult(std::nullopt, Id("b"), abc), Id("b"));

    // first gives nullopt for an empty list rather than any id.
    EXPECT_EQ(DrawerSelection::first(abc), Id("a"));
    EXPECT_EQ(DrawerSelection::first({}), std::nullopt);
}

// movedFilter wraps over four tabs, indices 0 through 3, so stepping past either end comes round
// to the other while inner steps move by one.
TEST(DrawerSelectionTest, FilterTabsWrapAround)
{
    EXPECT_EQ(DrawerSelection::movedFilter(0, -1), 3); // all -> document
    EXPECT_EQ(DrawerSelection::movedFilter(3, 1), 0); // document -> all
    EXPECT_EQ(DrawerSelection::movedFilter(1, 1), 2);
    EXPECT_EQ(DrawerSelection::movedFilter(2, -1), 1);
}

} // namespace
