#pragma once

#include "Models/ClipItem.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ClipHistoryWriter;
class Clipboard;
class DrawerStatus;
class KeystrokeSender;
class PayloadStore;
class QMimeData;
class SettingsStore;

// The program's writes to the clipboard: a clip pasted back from the drawer (with a copy of it
// moved on top of the history, and the paste keystroke when auto paste is on) and texts of the
// program's own, such as a copied action result. None of them is a copy to capture: `ownWrite`
// hears of each as soon as the clipboard holds it, with the de-duplication reference it leaves
// (the pasted content's hash; none for an own text).
//
// GUI thread only. The copy on top is made by the history's writer, whose outcome comes back as
// a list refresh or, when it fails, the banner.
class ClipPasteBack
{
public:
    using OwnWrite = std::function<void(const std::optional<QString>& capturedHash)>;

    // Everything given must outlive the paste-back; `refresh` reloads the drawer's list.
    ClipPasteBack(Clipboard& clipboard, KeystrokeSender& keystrokes, const SettingsStore& settings,
        ClipHistoryWriter& writer, std::shared_ptr<PayloadStore> payloads, DrawerStatus& status,
        OwnWrite ownWrite, std::function<void()> refresh);
    ~ClipPasteBack();

    ClipPasteBack(const ClipPasteBack&) = delete;
    ClipPasteBack& operator=(const ClipPasteBack&) = delete;

    // Writes `clip` (with its whole text) to the clipboard, adds a copy of it on top of the
    // history unless the newest clip has the same content, and sends the paste keystroke when
    // auto paste is on. A clip that cannot be written clears the clipboard and is not copied;
    // the keystroke still goes.
    void paste(const ClipItem& clip);
    // Puts `text` on the clipboard.
    void writeOwnText(const QString& text);
    void sendPasteKeystroke();

private:
    // What the clipboard is given for `clip`; null when nothing of it can be written.
    static std::unique_ptr<QMimeData> contentFor(const ClipItem& clip);
    void promotePastedClipIfNeeded(const ClipItem& clip);
    void reportPromoteFailure(const QString& description);

    Clipboard& m_clipboard;
    KeystrokeSender& m_keystrokes;
    const SettingsStore& m_settings;
    ClipHistoryWriter& m_writer;
    // Shared with the writer's thread.
    std::shared_ptr<PayloadStore> m_payloadStore;
    DrawerStatus& m_status;
    OwnWrite m_ownWrite;
    std::function<void()> m_refresh;
};
