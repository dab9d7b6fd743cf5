#pragma once

#include "Data/Database/RepositoryError.h"
#include "Models/ClipItem.h"
#include "Pro/ProBusyKind.h"
#include "Utils/Result.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class ProBusyScope;
class QLoggingCategory;

// What the action dispatcher needs from the program around it, and nothing more: the drawer's
// status to publish a run's outcome into, and the three things a result can lead to (a saved
// clip, a text of the program's own on the clipboard, the paste keystroke). The clipboard
// monitor provides it. GUI thread only.
class ClipActionHost
{
public:
    using SaveDone = std::function<void(const Result<void, RepositoryError>&)>;

    virtual ~ClipActionHost() = default;

    virtual const std::optional<QString>& bannerMessage() const = 0;
    virtual void setBannerMessage(const std::optional<QString>& message) = 0;
    // Logs `logLine` as an error on `category`, then shows `banner`.
    virtual void reportFailure(
        const QLoggingCategory& category, const QString& logLine, const QString& banner)
        = 0;

    virtual const std::optional<QString>& proResultText() const = 0;
    virtual const std::optional<QString>& proResultClipID() const = 0;
    // Title, text and clip of the shown result, in that order; all absent clears it.
    virtual void setProResult(
        std::optional<QString> title, std::optional<QString> text, std::optional<QString> clipID)
        = 0;

    virtual std::optional<ProBusyKind> proBusyState() const = 0;
    // The busy state `kind` until the scope goes.
    virtual std::unique_ptr<ProBusyScope> holdBusy(ProBusyKind kind) = 0;

    // Stores a clip made by the program, off the GUI thread; `done` gets the insert's outcome.
    virtual void saveClip(const ClipItem& clip, SaveDone done) = 0;
    // Puts `text` on the clipboard without its being captured.
    virtual void writeOwnText(const QString& text) = 0;
    virtual void sendPasteKeystroke() = 0;
};
