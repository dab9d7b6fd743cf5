#include "Features/Drawer/DrawerKeyRouter.h"

namespace {

DrawerKeyDecision decide(DrawerKeyDecision::Action action, int index = -1)
{
    return DrawerKeyDecision { action, index };
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool inEditor(DrawerKeyFocus focus)
{
    return focus == DrawerKeyFocus::editor || focus == DrawerKeyFocus::editorByTab;
}

// Text a key types: one or more printable characters (a dead key or a control key gives none).
bool typesText(QStringView text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (!c.isPrint()) {
            return false;
        }
    }
    return true;
}

} // namespace

DrawerKeyDecision DrawerKeyRouter::route(int key, Qt::KeyboardModifiers modifiers,
    bool hasSelection, int clipCount, DrawerKeyFocus focus, QStringView text)
{
    using Action = DrawerKeyDecision::Action;
    if (inEditor(focus) && isArrow(key)) {
        // Taking them from the editor would switch the tab under an unsaved edit.
        return decide(Action::passOn);
    }
    // The keypad flag only says where the key sits; Return and Enter, digits and arrows count
    // the same from either block.
    const Qt::KeyboardModifiers held = modifiers & ~Qt::KeypadModifier;

    if (held == Qt::NoModifier) {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (hasSelection) {
                return decide(Action::pasteSelected);
            }
            break;
        case Qt::Key_Left:
            return decide(Action::previousFilter);
        case Qt::Key_Right:
            return decide(Action::nextFilter);
        case Qt::Key_Down:
            return decide(Action::nextClip);
        case Qt::Key_Up:
            return decide(Action::previousClip);
        default:
            break;
        }
    }

    if (held & Qt::ControlModifier) {
        if (key >= Qt::Key_1 && key <= Qt::Key_9) {
            const int n = key - Qt::Key_0;
            if (n <= clipCount) {
                return decide(Action::pasteAt, n - 1);
            }
            return decide(Action::passOn);
        }
        // Ctrl with an arrow moves the selection like the bare arrow, but only with Ctrl alone.
        if (held == Qt::ControlModifier) {
            if (key == Qt::Key_Up) {
                return decide(Action::previousClip);
            }
            if (key == Qt::Key_Down) {
                return decide(Action::nextClip);
            }
            if (key == Qt::Key_F) {
                return decide(Action::focusSearch);
            }
        }
    }

    // Tab walks the drawer's controls. An editor the user clicked into or typed in keeps its
    // Tab as a character; Shift+Tab and Ctrl+Tab leave it as from anywhere else.
    const bool shift = held & Qt::ShiftModifier;
    const bool ctrl = held & Qt::ControlModifier;
    if (!(held & (Qt::AltModifier | Qt::MetaModifier))) {
        if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
            return decide(Action::focusPrevious);
        }
        if (key == Qt::Key_Tab) {
            if (focus == DrawerKeyFocus::editor && !ctrl) {
                return decide(Action::passOn);
            }
            return decide(Action::focusNext);
        }
    }

    // Typing searches, wherever the last click left the keyboard.
    if (focus == DrawerKeyFocus::searchField || inEditor(focus)
        || (held & ~Qt::ShiftModifier) != Qt::NoModifier) {
        return decide(Action::passOn);
    }
    if (focus == DrawerKeyFocus::control && key == Qt::Key_Space) {
        // Presses the button the keyboard is on.
        return decide(Action::passOn);
    }
    if (typesText(text) || (key == Qt::Key_Backspace && held == Qt::NoModifier)) {
        return decide(Action::typeInSearch);
    }
    return decide(Action::passOn);
}
