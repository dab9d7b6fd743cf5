#pragma once

#include <Qt>

// What a key press in the drawer does. Decided in one place so that each press acts at most
// once, whichever widget of the drawer has the keyboard.
struct DrawerKeyDecision
{
    enum class Action {
        passOn, // not the drawer's key: the focused control gets it
        pasteSelected, // paste the selected clip
        pasteAt, // paste the clip at position `index` of the list
        previousClip, // selection one up
        nextClip, // selection one down
        previousFilter, // filter tab one to the left (wrapping)
        nextFilter, // filter tab one to the right (wrapping)
    };
    Action action = Action::passOn;
    int index = -1;

    bool consumed() const { return action != Action::passOn; }
    bool operator==(const DrawerKeyDecision&) const = default;
};

struct DrawerKeyRouter
{
    // key and modifiers as Qt reports them; hasSelection: a listed clip is selected;
    // clipCount: how many clips are listed; inEditor: a text editor of the preview has the
    // keyboard, and the arrows (with any modifiers) move its cursor as in every editor, while
    // Return and Ctrl with a digit still paste. Ctrl stands where other desktops use Command.
    static DrawerKeyDecision route(int key, Qt::KeyboardModifiers modifiers, bool hasSelection,
        int clipCount, bool inEditor = false);
};
