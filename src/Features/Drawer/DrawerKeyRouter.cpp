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

} // namespace

DrawerKeyDecision DrawerKeyRouter::route(
    int key, Qt::KeyboardModifiers modifiers, bool hasSelection, int clipCount, bool inEditor)
{
    using Action = DrawerKeyDecision::Action;
    if (inEditor && isArrow(key)) {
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
        }
    }
    return decide(Action::passOn);
}
