#pragma once

#include <QStringView>
#include <Qt>

// Where the keyboard is inside the drawer when a key comes.
enum class DrawerKeyFocus {
    searchField, // the search field
    editor, // the text clip editor, entered by a click or typed in
    editorByTab, // the text clip editor, reached by Tab and not typed in yet
    control, // a button or the filter tabs, reached by Tab
    elsewhere, // nothing that takes typing: the panel, the list, a read-only view
};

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
        focusSearch, // the search field takes the keyboard, its text selected
        typeInSearch, // the search field takes the keyboard and this key
        focusNext, // the next control of the drawer takes the keyboard
        focusPrevious, // the previous one
    };
    Action action = Action::passOn;
    int index = -1;

    bool consumed() const { return action != Action::passOn; }
    bool operator==(const DrawerKeyDecision&) const = default;
};

struct DrawerKeyRouter
{
    // key, modifiers and text as Qt reports them; hasSelection: a listed clip is selected;
    // clipCount: how many clips are listed; focus: where the keyboard is. In the editor the
    // arrows (with any modifiers) move its cursor as in every editor, while Return and Ctrl
    // with a digit still paste. Typing reaches the search field from wherever the keyboard is,
    // except the editor. Ctrl stands where other desktops use Command.
    static DrawerKeyDecision route(int key, Qt::KeyboardModifiers modifiers, bool hasSelection,
        int clipCount, DrawerKeyFocus focus = DrawerKeyFocus::searchField, QStringView text = {});
};
