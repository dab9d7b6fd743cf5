#pragma once

#include "Data/Database/RepositoryError.h"
#include "Models/ClipItem.h"
#include "Utils/Result.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>
#include <utility>

class ActiveWindow;
class ClipHistoryWriter;
class Clipboard;
class ClipboardParser;
class DrawerStatus;
class PayloadStore;
class SettingsStore;

// The capture half of the clipboard monitor: a 0.4 s poll that turns each new clipboard change
// into a stored clip. It skips what the settings exclude (a pause, an ignored application, a
// consecutive duplicate), retries a change that could not be read up to maxUncapturableRetries
// polls, holds a capture back while another program locks the history, and prunes the history
// to its limit after each insert. Failures go to the drawer's banner.
//
// The poll and every decision live on the GUI thread. The poll reads only the clipboard's change
// counter while nothing changes; a new change is handed to the clipboard's reader thread, which
// fetches, parses and writes the payload file, and the result comes back by a queued call. Its
// row is stored by the history's writer thread, whose outcome comes back by a queued call too.
// One read or store is in flight at a time, so each capture is compared with the one stored
// before it.
class ClipCaptureLoop : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 400;
    static constexpr int maxUncapturableRetries = 5;

    // Everything given must outlive the loop; the parser and the payload store are shared with
    // reads still running on the reader's thread. Whatever is on the clipboard now counts as
    // seen; `newestHash` (the newest stored clip's) is the first de-duplication reference.
    ClipCaptureLoop(Clipboard& clipboard, ActiveWindow& activeWindow, const SettingsStore& settings,
        std::shared_ptr<const ClipboardParser> parser, std::shared_ptr<PayloadStore> payloads,
        ClipHistoryWriter& writer, DrawerStatus& status, std::optional<QString> newestHash,
        QObject* parent = nullptr);
    ~ClipCaptureLoop() override;

    // The first poll follows one interval after start(); stop() ends polling.
    void start();
    void stop();
    bool isRunning() const;

    // The clipboard holds a write of the program's own (a paste, a copied result): the poll
    // skips it, and `capturedHash` is the de-duplication reference from now on.
    void adoptOwnWrite(const std::optional<QString>& capturedHash);
    // Moves with every adoptOwnWrite: a write to the history handed over before then no longer
    // sets the de-duplication reference.
    quint64 hashEpoch() const { return m_hashEpoch; }
    // An edit or a clear of the history has gone through: `newestHash` (the newest stored clip's
    // after it) is the de-duplication reference unless an own write came since `hashEpoch`, and
    // a change being retried is read afresh.
    void adoptHistoryChange(const std::optional<QString>& newestHash, quint64 hashEpoch);

Q_SIGNALS:
    // A read of the clipboard came back from the reader's thread, whatever it found.
    void readFinished();
    // A captured clip is stored (and the history pruned).
    void clipStored(const ClipItem& clip);

private:
    struct CaptureRead;

    void poll();
    void startRead(quint64 changeCount);
    void finishRead(quint64 changeCount, CaptureRead& read);
    void storeCapture(quint64 changeCount, const ClipItem& item);
    void finishStore(quint64 changeCount, const ClipItem& item,
        const Result<void, RepositoryError>& inserted, quint64 hashEpoch);
    // The de-duplication reference as an asynchronous write found it, unless the reference was
    // set since the write was handed over (`hashEpoch`), by a paste or an own write.
    void adoptCapturedHash(const std::optional<QString>& hash, quint64 hashEpoch);
    void recordChange(quint64 changeCount);
    void markChangeCountUncapturableAfterRetry(quint64 changeCount);
    void resetRetryState();

    Clipboard& m_clipboard;
    ActiveWindow& m_activeWindow;
    const SettingsStore& m_settings;
    std::shared_ptr<const ClipboardParser> m_parser;
    std::shared_ptr<PayloadStore> m_payloadStore;
    ClipHistoryWriter& m_writer;
    DrawerStatus& m_status;

    QTimer m_timer;
    quint64 m_lastChangeCount = 0;
    std::optional<QString> m_lastCapturedHash;
    std::optional<quint64> m_uncapturableChangeCount;
    int m_uncapturableRetryCount = 0;
    bool m_readInFlight = false;
    bool m_storeInFlight = false;
    quint64 m_hashEpoch = 0;
    // A parsed clip whose insert met a locked database, retried at each poll until stored.
    std::optional<std::pair<quint64, ClipItem>> m_pendingClip;
};
