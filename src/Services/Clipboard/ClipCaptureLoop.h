#pragma once

#include "Data/Database/RepositoryError.h"
#include "Models/ClipItem.h"
#include "Render/RenderCancel.h"
#include "Utils/Result.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>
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

// How much of the clipboard's captures may wait for a locked history: beyond either bound the
// oldest waiting captures are given up (with their payload files), the newest never.
struct ClipCaptureWaitingBound
{
    int maxClips = 100;
    qint64 maxBytes = qint64(64) << 20;
};

// The capture half of the clipboard monitor: a 0.4 s poll that turns each new clipboard change
// into a stored clip. It skips what the settings exclude (a pause, an ignored application, a
// consecutive duplicate), retries a change that could not be read up to maxUncapturableRetries
// polls, keeps the captures made while another program locks the history or while the disk is
// full waiting in memory (within a bound; a payload the disk refused waits as bytes) and stores
// them in order once the history takes them again, and prunes the history to its limit after
// each insert. Failures go to the drawer's banner.
//
// The poll and every decision live on the GUI thread. The poll reads only the clipboard's change
// counter while nothing changes; a new change is handed to the clipboard's reader thread, which
// fetches, parses and writes the payload file, and the result comes back by a queued call. Its
// row joins the captures waiting to be stored, which the history's writer thread stores one at a
// time, in order; each outcome comes back by a queued call too. One read is in flight at a time,
// and each capture is compared with the one captured before it, stored or still waiting.
class ClipCaptureLoop : public QObject
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = 400;
    static constexpr int maxUncapturableRetries = 5;
    using WaitingBound = ClipCaptureWaitingBound;

    // Everything given must outlive the loop; the parser and the payload store are shared with
    // reads still running on the reader's thread. Whatever is on the clipboard now counts as
    // seen; `newestHash` (the newest stored clip's) is the first de-duplication reference.
    ClipCaptureLoop(Clipboard& clipboard, ActiveWindow& activeWindow, const SettingsStore& settings,
        std::shared_ptr<const ClipboardParser> parser, std::shared_ptr<PayloadStore> payloads,
        ClipHistoryWriter& writer, DrawerStatus& status, std::optional<QString> newestHash,
        WaitingBound waitingBound = {}, QObject* parent = nullptr);
    ~ClipCaptureLoop() override;

    // The first poll follows one interval after start(); stop() ends polling.
    void start();
    void stop();
    bool isRunning() const;
    // One poll at once, as the timer runs it, for a caller that must know a poll has looked
    // rather than guess from the time passed; readInFlight() says whether it started a read,
    // readFinished follows that read.
    void pollNow() { poll(); }
    bool readInFlight() const { return m_readInFlight; }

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

    // Captures read but not stored yet (the one being stored included).
    int waitingClips() const { return int(m_waiting.size()); }
    // Hands every capture still waiting to the writer in one last job, which stores them in
    // order until the history refuses one; for the quit, while the writer still exists. No
    // outcome comes back.
    void handOverWaitingClips();

    // The banner shown when captures had to be given up: "N copies made while the history was
    // locked could not be kept."
    static QString droppedWhileLockedMessage(int count);
    // The banner while captures wait for space: "The disk is full: N copies wait and are saved
    // once there is space."; and once they are saved.
    static QString waitingForSpaceMessage(int count);
    static QString savedAfterSpaceMessage(int count);

Q_SIGNALS:
    // At the start of every poll, before anything of the clipboard is looked at.
    void polled();
    // A read of the clipboard came back from the reader's thread, whatever it found.
    void readFinished();
    // A captured clip is stored (and the history pruned).
    void clipStored(const ClipItem& clip);

private:
    struct CaptureRead;
    struct WaitingClip
    {
        ClipItem item;
        // The hash epoch when it was captured: an own write since then sets the de-duplication
        // reference instead of it.
        quint64 hashEpoch = 0;
        qint64 bytes = 0;
        // The payload the disk had no space for when it was read, written again with the row.
        std::optional<QByteArray> unwrittenPayload;
        QString payloadExtension;
    };
    // What storing the front of the queue came to, on the writer's thread.
    struct StoreOutcome
    {
        Result<void, RepositoryError> inserted;
        // The payload file written with this store, also when the insert then failed.
        std::optional<QString> writtenPayloadPath;
        // Why the payload could not be written (the insert was not tried).
        std::optional<QString> payloadError;
        bool payloadOutOfSpace = false;
    };

    void poll();
    void startRead(quint64 changeCount);
    void finishRead(quint64 changeCount, CaptureRead& read);
    // Queues a capture behind those waiting, gives up the oldest beyond the bound, and starts
    // storing when nothing is being stored.
    void enqueue(ClipItem item, std::optional<QByteArray> unwrittenPayload = std::nullopt,
        const QString& payloadExtension = {});
    void dropOldestBeyondBound();
    void storeNext();
    void finishStore(const ClipItem& item, const StoreOutcome& outcome, quint64 hashEpoch);
    void reportWaitingForSpace();
    // What the next capture is compared with: the newest one waiting, else the last stored.
    std::optional<QString> duplicateReference() const;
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
    // The read in flight's copy, and what stops its picture's re-encoding once a newer copy
    // makes it moot, so that no copy waits behind a picture that is dropped anyway.
    quint64 m_readChangeCount = 0;
    RenderCancel m_readCancel;
    // The front of m_waiting is with the writer.
    bool m_storeInFlight = false;
    quint64 m_hashEpoch = 0;
    // Captures not stored yet, oldest first. While another program locks the history the front
    // is tried again at each poll, and every copy made meanwhile joins the back.
    std::deque<WaitingClip> m_waiting;
    qint64 m_waitingBytes = 0;
    WaitingBound m_waitingBound;
    // The last insert met a lock, and no insert has gone through since.
    bool m_heldByLock = false;
    // Captures given up since the history was last free, for the banner.
    int m_droppedWhileLocked = 0;
    // The last store found the disk full, and none has gone through since.
    bool m_heldBySpace = false;
    // How many waited when the banner last said so.
    int m_waitingForSpaceShown = 0;
    // Captures stored since the disk was last full, for the banner that says they are saved.
    int m_savedAfterSpace = 0;
};
