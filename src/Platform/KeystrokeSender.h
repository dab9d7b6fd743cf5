#pragma once

// Synthetic keystrokes delivered to whichever window has the keyboard focus.
class KeystrokeSender
{
public:
    virtual ~KeystrokeSender() = default;

    // One press and release of the paste shortcut of the window that gets it (Ctrl+V, or a
    // terminal's own), sent at once; the sender does not learn whether any window received it.
    virtual void sendPaste() = 0;
};
