#include "Services/Clipboard/ClipCaptureLoop.h"

#include "Data/Database/ClipHistoryWriter.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/ActiveWindow.h"
#include "Platform/Clipboard.h"
#include "Services/Clipboard/ClipHistoryLimit.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Services/Clipboard/DrawerStatus.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

// A payload write refused for want of space: it may well succeed once space is freed. The
// store reports the system's own words, so they are what is compared.
bool isOutOfSpace(const QString& writeError)
{
    return writeError == QString::fromLocal8Bit(std::strerror(ENOSPC))
        || writeError == QString::fromLocal8Bit(std::strerror(EDQUOT));
}

} // namespace

ClipCaptureLoop::ClipCaptureLoop(Clipboard& clipboard, ActiveWindow& activeWindow,
    const SettingsStore& settings, std::shared_ptr<const ClipboardParser> parser,
    std::shared_ptr<PayloadStore> payloads, ClipHistoryWriter& writer, DrawerStatus& status,
    std::optional<QString> newestHash, WaitingBound waitingBound, QObject* parent)
    : QObject(parent)
    , m_clipboard(clipboard)
    , m_activeWindow(activeWindow)
    , m_settings(settings)
    , m_parser(std::move(parser))
    , m_payloadStore(std::move(payloads))
    , m_writer(writer)
    , m_status(status)
    // Whatever is on the clipboard now was copied before the program ran: only later changes
    // are captured.
    , m_lastChangeCount(clipboard.changeCount())
    , m_lastCapturedHash(std::move(newestHash))
    , m_waitingBound(waitingBound)
{
    m_timer.setInterval(pollIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClipCaptureLoop::poll);
}

ClipCaptureLoop::~ClipCaptureLoop() = default;

void ClipCaptureLoop::start()
{
    m_timer.stop();
    m_timer.start();
}

void ClipCaptureLoop::stop()
{
    m_timer.stop();
}

bool ClipCaptureLoop::isRunning() const
{
    return m_timer.isActive();
}

void ClipCaptureLoop::adoptOwnWrite(const std::optional<QString>& capturedHash)
{
    // Counted as seen: the next poll finds no new change.
    m_lastChangeCount = m_clipboard.changeCount();
    m_lastCapturedHash = capturedHash;
    ++m_hashEpoch;
    resetRetryState();
}

void ClipCaptureLoop::adoptHistoryChange(
    const std::optional<QString>& newestHash, quint64 hashEpoch)
{
    adoptCapturedHash(newestHash, hashEpoch);
    resetRetryState();
}

void ClipCaptureLoop::adoptCapturedHash(const std::optional<QString>& hash, quint64 hashEpoch)
{
    if (hashEpoch == m_hashEpoch) {
        m_lastCapturedHash = hash;
    }
}

void ClipCaptureLoop::recordChange(quint64 changeCount)
{
    m_lastChangeCount = changeCount;
    resetRetryState();
}

void ClipCaptureLoop::resetRetryState()
{
    m_uncapturableChangeCount.reset();
    m_uncapturableRetryCount = 0;
}

// What a read of one change brought back from the reader's thread.
struct ClipCaptureLoop::CaptureRead
{
    ClipboardReading reading;
    // Another owner took the clipboard during the read: nothing of it is to be kept.
    bool ownerChanged = false;
    // The clip's id, and the payload file already written under it (or why that failed).
    QString id;
    std::optional<QString> payloadPath;
    std::optional<QString> payloadError;
    // The disk had no space for the payload: its bytes wait with the clip instead.
    std::optional<QByteArray> unwrittenPayload;
    // The clip's text was left on the reader's thread, the clip being taken for a duplicate.
    bool textLeftOut = false;
};

void ClipCaptureLoop::poll()
{
    Q_EMIT polled();
    // A locked history held the oldest waiting capture back: try it again. Copies go on being
    // read meanwhile, each joining the queue, so that none made during the lock is lost.
    storeNext();
    const quint64 changeCount = m_clipboard.changeCount();
    if (m_readInFlight) {
        if (changeCount != m_readChangeCount) {
            m_readCancel.cancel();
        }
        return;
    }
    if (m_settings.monitoringPaused() || changeCount == m_lastChangeCount) {
        return;
    }
    const ActiveApplication front = m_activeWindow.activeApplication();
    if (m_settings.shouldIgnore(front.name, front.identifier)) {
        qCDebug(AppLog::clipboard(), "Ignored clipboard capture from %s",
            qUtf8Printable(front.name.value_or(QStringLiteral("unknown app"))));
        recordChange(changeCount);
        return;
    }
    startRead(changeCount);
}

void ClipCaptureLoop::startRead(quint64 changeCount)
{
    m_readInFlight = true;
    m_readChangeCount = changeCount;
    m_readCancel = RenderCancel();
    const RenderCancel cancel = m_readCancel;
    // Everything the reader's thread needs is copied or shared here: it never touches the
    // loop, and only the queued call back (to a loop that still exists) does.
    const std::shared_ptr<const ClipboardParser> parser = m_parser;
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const QSet<QString> ignoredExtensions = m_settings.ignoredFileExtensions();
    // A duplicate of the last capture is dropped on return; its payload need not be written.
    const std::optional<QString> duplicateHash
        = m_settings.dedupConsecutiveEnabled() ? duplicateReference() : std::nullopt;
    const QString id = ClipItem::newId();
    const QPointer<ClipCaptureLoop> self(this);

    m_clipboard.readContent([=](const ClipboardSource& source) {
        auto read = std::make_shared<CaptureRead>();
        read->id = id;
        read->reading = parser->read(source, ignoredExtensions, cancel);
        read->ownerChanged = source.ownerChanged();
        if (read->reading.clip && !read->ownerChanged) {
            ParsedClip& clip = *read->reading.clip;
            if (clip.payloadData && clip.payloadExtension && clip.contentHash != duplicateHash) {
                auto written = payloads->write(*clip.payloadData, id, *clip.payloadExtension);
                if (written) {
                    read->payloadPath = written.value();
                } else {
                    read->payloadError = written.error();
                    if (isOutOfSpace(written.error())) {
                        read->unwrittenPayload = clip.payloadData;
                    }
                }
            }
            // The file holds the bytes now; the GUI thread has no use for them. A picture's copy,
            // request and PNG are blocks mapped on their own (ProcessMemory), back with the
            // system once freed: no trim of the heaps, which would hold the GUI thread's heap
            // while it paints.
            clip.payloadData.reset();
            // Nor for a duplicate's text, which the GUI thread would otherwise free: for a long
            // one that alone holds it for milliseconds.
            if (duplicateHash == clip.contentHash && clip.plainText) {
                clip.plainText.reset();
                read->textLeftOut = true;
            }
        } else if (read->ownerChanged) {
            read->reading.clip.reset();
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, changeCount, read] {
                if (self) {
                    self->finishRead(changeCount, *read);
                } else if (read->payloadPath) {
                    QFile::remove(*read->payloadPath);
                }
            },
            Qt::QueuedConnection);
    });
}

void ClipCaptureLoop::finishRead(quint64 changeCount, CaptureRead& read)
{
    m_readInFlight = false;
    Q_EMIT readFinished();
    auto discardPayload = [&] {
        if (read.payloadPath) {
            m_payloadStore->removeFiles({ *read.payloadPath });
        }
    };
    // A read that saw two owners, or that the clipboard has moved past meanwhile (a newer copy,
    // a paste of ours, a pause), is dropped unrecorded: the next poll reads what is there now.
    if (read.ownerChanged || m_clipboard.changeCount() != changeCount
        || m_lastChangeCount == changeCount || m_settings.monitoringPaused()) {
        discardPayload();
        return;
    }
    const ClipboardReading& reading = read.reading;
    if (reading.secret) {
        // Passwords stay out of the history; nothing of the copy is logged either.
        qCDebug(AppLog::clipboard(), "Skipped a copy marked as secret");
        recordChange(changeCount);
        return;
    }
    if (const std::optional<QSize> size = reading.oversizedPicture) {
        if (size->isValid()) {
            m_status.reportFailure(AppLog::clipboard(),
                QStringLiteral("Picture too large to keep (%1x%2)")
                    .arg(size->width())
                    .arg(size->height()),
                QStringLiteral("Picture too large to keep (%1×%2).")
                    .arg(size->width())
                    .arg(size->height()),
                QtWarningMsg);
        } else {
            // Refused before its header said how large it is.
            m_status.reportFailure(AppLog::clipboard(), QStringLiteral("Picture too large to keep"),
                QStringLiteral("Picture too large to keep."), QtWarningMsg);
        }
    } else if (reading.pictureMetadataTooLarge) {
        m_status.reportFailure(AppLog::clipboard(),
            QStringLiteral("Picture metadata too large to keep"),
            QStringLiteral("Picture metadata too large to keep."), QtWarningMsg);
    } else if (reading.pictureTimedOut) {
        m_status.reportFailure(AppLog::clipboard(), QStringLiteral("Picture took too long to keep"),
            QStringLiteral("Picture took too long to keep."), QtWarningMsg);
    }
    if (!reading.clip) {
        // A picture too large now is too large on every retry, and one too slow takes as long
        // again.
        if (reading.oversizedPicture || reading.pictureMetadataTooLarge
            || reading.pictureTimedOut) {
            recordChange(changeCount);
        } else {
            markChangeCountUncapturableAfterRetry(changeCount);
        }
        return;
    }
    resetRetryState();

    const ParsedClip& parsed = *reading.clip;
    if (m_settings.dedupConsecutiveEnabled() && duplicateReference() == parsed.contentHash) {
        discardPayload();
        recordChange(changeCount);
        return;
    }
    if (read.payloadError && read.unwrittenPayload) {
        // The disk is full: the copy waits in memory, its payload with it, for space to return.
        ClipItem item;
        item.id = read.id;
        item.createdAt = ClipItem::now();
        item.type = parsed.type;
        item.plainText = std::move(read.reading.clip->plainText);
        item.sourceApp = m_activeWindow.activeApplication().name;
        item.isPinned = false;
        item.contentHash = parsed.contentHash;
        item.origin = ClipOrigin::original;
        recordChange(changeCount);
        enqueue(std::move(item), std::move(read.unwrittenPayload),
            parsed.payloadExtension.value_or(QString()));
        return;
    }
    if (read.payloadError) {
        m_status.reportFailure(AppLog::clipboard(),
            QStringLiteral("Payload write failed: ") + *read.payloadError,
            DrawerStatus::withReason(
                QStringLiteral("Failed to save clipboard payload."), *read.payloadError),
            QtCriticalMsg, DrawerStatus::BannerTone::failure);
        recordChange(changeCount);
        return;
    }
    if ((parsed.payloadExtension && !read.payloadPath) || read.textLeftOut) {
        // Taken for a duplicate when the read began, but the last capture changed since: read
        // it again so that its payload gets written and its text kept.
        return;
    }

    ClipItem item;
    item.id = read.id;
    item.createdAt = ClipItem::now();
    item.type = parsed.type;
    // Moved, not shared: the writer's copy is then the last, and a long text is freed there.
    item.plainText = std::move(read.reading.clip->plainText);
    item.payloadPath = read.payloadPath;
    item.sourceApp = m_activeWindow.activeApplication().name;
    item.isPinned = false;
    item.contentHash = parsed.contentHash;
    item.origin = ClipOrigin::original;
    item.derivedFromClipID.reset();
    // Counted as captured now, stored or not: the next poll reads only what was copied since.
    recordChange(changeCount);
    enqueue(std::move(item));
}

std::optional<QString> ClipCaptureLoop::duplicateReference() const
{
    if (!m_waiting.empty() && m_waiting.back().hashEpoch == m_hashEpoch) {
        return m_waiting.back().item.contentHash;
    }
    return m_lastCapturedHash;
}

QString ClipCaptureLoop::droppedWhileLockedMessage(int count)
{
    return count == 1
        ? QStringLiteral("1 copy made while the history was locked could not be kept.")
        : QStringLiteral("%1 copies made while the history was locked could not be kept.")
              .arg(count);
}

QString ClipCaptureLoop::waitingForSpaceMessage(int count)
{
    return count == 1
        ? QStringLiteral("The disk is full: 1 copy waits and is saved once there is space.")
        : QStringLiteral("The disk is full: %1 copies wait and are saved once there is space.")
              .arg(count);
}

QString ClipCaptureLoop::savedAfterSpaceMessage(int count)
{
    return count == 1
        ? QStringLiteral("There is space again: the copy that waited is saved.")
        : QStringLiteral("There is space again: the %1 copies that waited are saved.").arg(count);
}

void ClipCaptureLoop::enqueue(
    ClipItem item, std::optional<QByteArray> unwrittenPayload, const QString& payloadExtension)
{
    WaitingClip waiting;
    // What the queue holds in memory: the text, a payload not written yet, and a little for the
    // rest of the clip.
    waiting.bytes = qint64(item.plainText ? item.plainText->size() : 0) * qint64(sizeof(QChar))
        + qint64(item.payloadPath ? item.payloadPath->size() * sizeof(QChar) : 0)
        + qint64(unwrittenPayload ? unwrittenPayload->size() : 0) + 512;
    waiting.unwrittenPayload = std::move(unwrittenPayload);
    waiting.payloadExtension = payloadExtension;
    waiting.hashEpoch = m_hashEpoch;
    waiting.item = std::move(item);
    m_waitingBytes += waiting.bytes;
    m_waiting.push_back(std::move(waiting));
    dropOldestBeyondBound();
    storeNext();
}

void ClipCaptureLoop::dropOldestBeyondBound()
{
    // The front may be with the writer just now, and the newest is the copy just made: what
    // goes lies between them, oldest first.
    const std::size_t first = m_storeInFlight ? 1 : 0;
    int dropped = 0;
    while (m_waiting.size() > first + 1
        && (int(m_waiting.size()) > m_waitingBound.maxClips
            || m_waitingBytes > m_waitingBound.maxBytes)) {
        const auto oldest = m_waiting.begin() + std::ptrdiff_t(first);
        if (oldest->item.payloadPath) {
            // No row will ever name it.
            m_payloadStore->removeFile(*oldest->item.payloadPath);
        }
        m_waitingBytes -= oldest->bytes;
        m_waiting.erase(oldest);
        ++dropped;
    }
    if (dropped == 0) {
        return;
    }
    m_droppedWhileLocked += dropped;
    m_status.reportFailure(AppLog::clipboard(),
        QStringLiteral("Copies given up while the history was locked: %1 (%2 waiting)")
            .arg(m_droppedWhileLocked)
            .arg(m_waiting.size()),
        droppedWhileLockedMessage(m_droppedWhileLocked), QtWarningMsg,
        DrawerStatus::BannerTone::failure);
}

void ClipCaptureLoop::storeNext()
{
    if (m_storeInFlight || m_waiting.empty()) {
        return;
    }
    m_storeInFlight = true;
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const int limit = ClipHistoryLimit::current(m_settings);
    const WaitingClip& front = m_waiting.front();
    const quint64 hashEpoch = front.hashEpoch;
    const ClipItem item = front.item;
    const std::optional<QByteArray> unwritten = front.unwrittenPayload;
    const QString extension = front.payloadExtension;
    m_writer.post([this, payloads, limit, hashEpoch, item, unwritten, extension](
                      ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        StoreOutcome outcome;
        ClipItem stored = item;
        if (unwritten) {
            auto written = payloads->write(*unwritten, stored.id, extension);
            if (!written) {
                outcome.payloadError = written.error();
                outcome.payloadOutOfSpace = isOutOfSpace(written.error());
                return [this, item, outcome, hashEpoch] { finishStore(item, outcome, hashEpoch); };
            }
            stored.payloadPath = written.value();
            outcome.writtenPayloadPath = stored.payloadPath;
        }
        outcome.inserted = repository.insert(stored);
        if (outcome.inserted) {
            // Until now a clear had to leave the file alone; from here it goes with the row.
            if (stored.payloadPath) {
                payloads->markStored(*stored.payloadPath);
            }
            ClipHistoryLimit::prune(repository, *payloads, limit);
        } else if (!outcome.inserted.error().isBusy() && !outcome.inserted.error().isFull()
            && stored.payloadPath) {
            // No row refers to the file: it would only ever be found by clearing everything.
            payloads->removeFile(*stored.payloadPath);
        }
        return [this, stored, outcome, hashEpoch] { finishStore(stored, outcome, hashEpoch); };
    });
}

void ClipCaptureLoop::reportWaitingForSpace()
{
    m_status.reportFailure(AppLog::clipboard(),
        QStringLiteral("Clip insert delayed: the disk is full (%1 waiting)").arg(m_waiting.size()),
        waitingForSpaceMessage(int(m_waiting.size())), QtWarningMsg,
        DrawerStatus::BannerTone::failure);
}

void ClipCaptureLoop::finishStore(
    const ClipItem& item, const StoreOutcome& outcome, quint64 hashEpoch)
{
    m_storeInFlight = false;
    const Result<void, RepositoryError>& inserted = outcome.inserted;
    const bool outOfSpace = outcome.payloadOutOfSpace
        || (!outcome.payloadError && !inserted && inserted.error().isFull());
    if (outOfSpace) {
        // The disk is full: the clip waits, with every copy made after it, and is tried again
        // at the next poll. A payload written meanwhile is kept and named from now on.
        if (!m_waiting.empty() && m_waiting.front().item.id == item.id
            && outcome.writtenPayloadPath) {
            WaitingClip& front = m_waiting.front();
            front.item.payloadPath = outcome.writtenPayloadPath;
            m_waitingBytes -= front.unwrittenPayload ? front.unwrittenPayload->size() : 0;
            front.bytes -= front.unwrittenPayload ? front.unwrittenPayload->size() : 0;
            front.unwrittenPayload.reset();
        }
        // Said again only when more copies wait: the front is retried at every poll.
        if (!m_heldBySpace || int(m_waiting.size()) != m_waitingForSpaceShown) {
            m_waitingForSpaceShown = int(m_waiting.size());
            reportWaitingForSpace();
        }
        m_heldBySpace = true;
        return;
    }
    if (!outcome.payloadError && !inserted && inserted.error().isBusy()) {
        // Another program holds the database (a backup, a sqlite3 shell): the clip waits, with
        // its payload file and every copy made after it, for the next poll.
        if (!m_heldByLock) {
            qCWarning(AppLog::clipboard(), "Clip insert delayed: %s",
                qUtf8Printable(inserted.error().description()));
        }
        m_heldByLock = true;
        return;
    }
    m_heldByLock = false;
    if (!m_waiting.empty() && m_waiting.front().item.id == item.id) {
        m_waitingBytes -= m_waiting.front().bytes;
        m_waiting.pop_front();
    }
    if (m_waiting.empty()) {
        m_droppedWhileLocked = 0;
    }
    if (outcome.payloadError) {
        m_status.reportFailure(AppLog::clipboard(),
            QStringLiteral("Payload write failed: ") + *outcome.payloadError,
            DrawerStatus::withReason(
                QStringLiteral("Failed to save clipboard payload."), *outcome.payloadError),
            QtCriticalMsg, DrawerStatus::BannerTone::failure);
    } else if (!inserted) {
        const RepositoryError& error = inserted.error();
        const QString banner = QStringLiteral("Failed to save clipboard item.");
        const std::optional<QString> reason = error.systemReason();
        m_status.reportFailure(AppLog::clipboard(),
            QStringLiteral("Clip insert failed: ") + error.description(),
            reason ? DrawerStatus::withReason(banner, *reason) : banner, QtCriticalMsg,
            DrawerStatus::BannerTone::failure);
    } else {
        // Pruned already, on the writer's thread, right after the insert.
        adoptCapturedHash(item.contentHash, hashEpoch);
        if (m_heldBySpace) {
            ++m_savedAfterSpace;
            if (m_waiting.empty()) {
                m_heldBySpace = false;
                m_status.setBannerMessage(
                    savedAfterSpaceMessage(std::exchange(m_savedAfterSpace, 0)));
            }
        }
        Q_EMIT clipStored(item);
    }
    // The rest go in the order they were copied.
    storeNext();
}

void ClipCaptureLoop::handOverWaitingClips()
{
    // The front is with the writer already when a store is in flight.
    std::vector<WaitingClip> items;
    for (std::size_t i = m_storeInFlight ? 1 : 0; i < m_waiting.size(); ++i) {
        items.push_back(m_waiting[i]);
    }
    m_waiting.clear();
    m_waitingBytes = 0;
    if (items.empty()) {
        return;
    }
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const int limit = ClipHistoryLimit::current(m_settings);
    m_writer.post([payloads, limit, items = std::move(items)](
                      ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        for (const WaitingClip& waiting : items) {
            ClipItem item = waiting.item;
            if (waiting.unwrittenPayload) {
                auto written
                    = payloads->write(*waiting.unwrittenPayload, item.id, waiting.payloadExtension);
                if (!written) {
                    break;
                }
                item.payloadPath = written.value();
            }
            // A history still locked (or a disk still full) keeps the rest out; their files go
            // at the next start.
            if (!repository.insert(item)) {
                break;
            }
            if (item.payloadPath) {
                payloads->markStored(*item.payloadPath);
            }
        }
        ClipHistoryLimit::prune(repository, *payloads, limit);
        return {};
    });
}

void ClipCaptureLoop::markChangeCountUncapturableAfterRetry(quint64 changeCount)
{
    if (!m_uncapturableChangeCount || *m_uncapturableChangeCount != changeCount) {
        m_uncapturableChangeCount = changeCount;
        m_uncapturableRetryCount = 1;
        return;
    }
    ++m_uncapturableRetryCount;
    if (m_uncapturableRetryCount >= maxUncapturableRetries) {
        m_lastChangeCount = changeCount;
        resetRetryState();
    }
}
