#include "Services/Clipboard/ClipboardMonitorService.h"

#include "Data/Database/ClipHistoryWriter.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Database/ClipSearcher.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/ActiveWindow.h"
#include "Platform/Clipboard.h"
#include "Pro/ProActionRuntime.h"
#include "Services/Clipboard/ClipActionDispatcher.h"
#include "Services/Clipboard/ClipHistoryLimit.h"
#include "Services/Clipboard/ClipPasteBack.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>

namespace {

QString clearFailedMessage()
{
    return QStringLiteral("Failed to clear clipboard history.");
}

QString readFailedMessage()
{
    return QStringLiteral("The clip history could not be read.");
}

} // namespace

ClipboardMonitorService::ClipboardMonitorService(SettingsStore& settings,
    std::unique_ptr<ClipRepository> repository, std::unique_ptr<PayloadStore> payloadStore,
    std::unique_ptr<ClipboardParser> parser, std::unique_ptr<ProActionRuntime> proActions,
    Clipboard& clipboard, ActiveWindow& activeWindow, KeystrokeSender& keystrokes, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_repository(std::move(repository))
    , m_payloadStore(std::move(payloadStore))
    , m_parser(std::move(parser))
    , m_clipboard(clipboard)
    , m_activeWindow(activeWindow)
    , m_keystrokes(keystrokes)
    , m_proActions(std::move(proActions))
{
    m_writer = std::make_unique<ClipHistoryWriter>(m_repository->openSibling());
    connect(m_writer.get(), &ClipHistoryWriter::idle, this,
        &ClipboardMonitorService::historyWritesFinished);
    m_searcher = std::make_unique<ClipSearcher>(
        m_repository->databasePath(), ClipRepository::kListTextPrefix);
    connect(m_searcher.get(), &ClipSearcher::finished, this,
        [this](quint64 ticket, const QList<ClipItem>& clips, bool complete) {
            if (ticket == m_searchTicket) {
                publishClips(clips, complete);
            }
        });
    connect(m_searcher.get(), &ClipSearcher::failed, this,
        [this](quint64 ticket, const QString& message) {
            if (ticket == m_searchTicket) {
                reportReadFailure(message);
            }
        });
    connect(&m_status, &DrawerStatus::bannerMessageChanged, this,
        &ClipboardMonitorService::bannerMessageChanged);
    connect(&m_status, &DrawerStatus::proResultTitleChanged, this,
        &ClipboardMonitorService::proResultTitleChanged);
    connect(&m_status, &DrawerStatus::proResultTextChanged, this,
        &ClipboardMonitorService::proResultTextChanged);
    connect(&m_status, &DrawerStatus::proResultClipIDChanged, this,
        &ClipboardMonitorService::proResultClipIDChanged);
    connect(&m_status, &DrawerStatus::proBusyStateChanged, this,
        &ClipboardMonitorService::proBusyStateChanged);
    m_pasteBack = std::make_unique<ClipPasteBack>(
        m_clipboard, m_keystrokes, m_settings, *m_writer, m_payloadStore, m_status,
        [this](const std::optional<QString>& hash) { adoptOwnWrite(hash); }, [this] { refresh(); });
    m_actionDispatcher = std::make_unique<ClipActionDispatcher>(
        *this, m_settings, m_activeWindow, m_proActions->engine(), m_proActions->pool());
    connect(this, &ClipboardMonitorService::clipCaptured, m_actionDispatcher.get(),
        &ClipActionDispatcher::runAutomaticOCRIfNeeded);

    m_timer.setInterval(pollIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardMonitorService::poll);

    // A crash between a payload write and its row leaves a file no row refers to; at start
    // nothing is being written, so any such file can go. Skipped when the rows cannot be read.
    m_payloadStore->prepareDirectory();
    if (const std::optional<QStringList> referenced = m_repository->allPayloadPaths()) {
        m_payloadStore->removeFilesOtherThan(*referenced);
    }

    // Whatever is on the clipboard now was copied before the program ran: only later changes
    // are captured.
    m_lastChangeCount = m_clipboard.changeCount();
    m_lastCapturedHash = m_repository->newestContentHash();

    // Every start prunes the history to the limit, then lists it once: a listing of thousands
    // of clips is the largest allocation of the start, and two alive at once would double it.
    connect(&m_settings, &SettingsStore::monitoringPausedChanged, this, [this] { refresh(); });
    connect(&m_settings, &SettingsStore::historyMaxCountChanged, this, [this](int maxCount) {
        pruneHistory(maxCount);
        refresh();
    });
    pruneHistory(m_settings.historyMaxCount());
    refresh();
}

ClipboardMonitorService::~ClipboardMonitorService() = default;

void ClipboardMonitorService::setClips(QList<ClipItem> clips)
{
    publishClips(std::move(clips), true);
}

void ClipboardMonitorService::publishClips(QList<ClipItem> clips, bool complete)
{
    m_clips = std::move(clips);
    m_clipsComplete = complete;
    Q_EMIT clipsChanged(m_clips);
    // The history reads again: a failure shown earlier no longer holds.
    if (m_status.bannerMessage() == readFailedMessage()) {
        setBannerMessage(std::nullopt);
    }
}

void ClipboardMonitorService::reportReadFailure(const QString& description)
{
    // The list stays as it was: an empty one would claim the history is empty.
    if (!m_clipsComplete) {
        m_clipsComplete = true;
        Q_EMIT clipsChanged(m_clips);
    }
    m_status.reportFailure(AppLog::database(),
        QStringLiteral("History read failed: ") + description, readFailedMessage());
}

void ClipboardMonitorService::setSearchText(const QString& text)
{
    m_searchText = text;
    Q_EMIT searchTextChanged(m_searchText);
    refresh();
}

void ClipboardMonitorService::setFilter(ClipFilter filter)
{
    m_filter = filter;
    Q_EMIT filterChanged(m_filter);
    refresh();
}

void ClipboardMonitorService::setBannerMessage(const std::optional<QString>& message)
{
    m_status.setBannerMessage(message);
}

void ClipboardMonitorService::reportFailure(
    const QLoggingCategory& category, const QString& logLine, const QString& banner)
{
    m_status.reportFailure(category, logLine, banner);
}

void ClipboardMonitorService::setProResultTitle(const std::optional<QString>& title)
{
    m_status.setProResultTitle(title);
}

void ClipboardMonitorService::setProResultText(const std::optional<QString>& text)
{
    m_status.setProResultText(text);
}

void ClipboardMonitorService::setProResultClipID(const std::optional<QString>& clipID)
{
    m_status.setProResultClipID(clipID);
}

void ClipboardMonitorService::setProResult(
    std::optional<QString> title, std::optional<QString> text, std::optional<QString> clipID)
{
    m_status.setProResult(std::move(title), std::move(text), std::move(clipID));
}

void ClipboardMonitorService::setProBusyState(std::optional<ProBusyKind> state)
{
    m_status.setProBusyState(state);
}

std::unique_ptr<ProBusyScope> ClipboardMonitorService::holdBusy(ProBusyKind kind)
{
    return m_status.holdBusy(kind);
}

void ClipboardMonitorService::start()
{
    m_timer.stop();
    m_timer.start();
}

void ClipboardMonitorService::stop()
{
    m_timer.stop();
}

bool ClipboardMonitorService::isRunning() const
{
    return m_timer.isActive();
}

void ClipboardMonitorService::refresh()
{
    const int limit = historyLimit();
    if (m_searchText.trimmed().isEmpty()) {
        m_searcher->endSearching();
        // The listing index hands over the newest rows at once, but thousands of them still
        // take a while to read: the GUI thread reads a page (and one row more, to know whether
        // the list goes on), the search thread all of it.
        const int pageLimit = std::min(limit, firstPageRows + 1);
        auto read = m_repository->fetch(QString(), m_filter, pageLimit);
        if (!read) {
            m_searcher->cancel();
            reportReadFailure(read.error().description());
            return;
        }
        QList<ClipItem> page = std::move(read).value();
        if (page.size() < pageLimit || pageLimit == limit) {
            m_searcher->cancel();
            publishClips(std::move(page), true);
            return;
        }
        m_searchTicket = m_searcher->search(QString(), m_filter, limit);
        publishClips(std::move(page), false);
        return;
    }
    m_searchTicket = m_searcher->search(m_searchText, m_filter, limit, firstPageRows);
}

int ClipboardMonitorService::historyLimit() const
{
    return ClipHistoryLimit::current(m_settings);
}

int ClipboardMonitorService::pendingWrites() const
{
    return m_writer->pending();
}

void ClipboardMonitorService::adoptCapturedHash(
    const std::optional<QString>& hash, quint64 hashEpoch)
{
    if (hashEpoch == m_hashEpoch) {
        m_lastCapturedHash = hash;
    }
}

void ClipboardMonitorService::recordChange(quint64 changeCount)
{
    m_lastChangeCount = changeCount;
    resetRetryState();
}

void ClipboardMonitorService::resetRetryState()
{
    m_uncapturableChangeCount.reset();
    m_uncapturableRetryCount = 0;
}

// What a read of one change brought back from the reader's thread.
struct ClipboardMonitorService::CaptureRead
{
    ClipboardReading reading;
    // Another owner took the clipboard during the read: nothing of it is to be kept.
    bool ownerChanged = false;
    // The clip's id, and the payload file already written under it (or why that failed).
    QString id;
    std::optional<QString> payloadPath;
    std::optional<QString> payloadError;
};

void ClipboardMonitorService::poll()
{
    if (m_readInFlight || m_storeInFlight) {
        return;
    }
    if (m_pendingClip) {
        // A locked database held the last capture back; nothing newer is read before it is in.
        const auto [changeCount, item] = *m_pendingClip;
        storeCapture(changeCount, item);
        return;
    }
    const quint64 changeCount = m_clipboard.changeCount();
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

void ClipboardMonitorService::startRead(quint64 changeCount)
{
    m_readInFlight = true;
    // Everything the reader's thread needs is copied or shared here: it never touches the
    // monitor, and only the queued call back (to a monitor that still exists) does.
    const std::shared_ptr<const ClipboardParser> parser = m_parser;
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const QSet<QString> ignoredExtensions = m_settings.ignoredFileExtensions();
    // A duplicate of the last capture is dropped on return; its payload need not be written.
    const std::optional<QString> duplicateHash
        = m_settings.dedupConsecutiveEnabled() ? m_lastCapturedHash : std::nullopt;
    const QString id = ClipItem::newId();
    const QPointer<ClipboardMonitorService> self(this);

    m_clipboard.readContent([=](const ClipboardSource& source) {
        auto read = std::make_shared<CaptureRead>();
        read->id = id;
        read->reading = parser->read(source, ignoredExtensions);
        read->ownerChanged = source.ownerChanged();
        if (read->reading.clip && !read->ownerChanged) {
            ParsedClip& clip = *read->reading.clip;
            if (clip.payloadData && clip.payloadExtension && clip.contentHash != duplicateHash) {
                auto written = payloads->write(*clip.payloadData, id, *clip.payloadExtension);
                if (written) {
                    read->payloadPath = written.value();
                } else {
                    read->payloadError = written.error();
                }
            }
            // The file holds the bytes now; the GUI thread has no use for them.
            clip.payloadData.reset();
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

void ClipboardMonitorService::finishRead(quint64 changeCount, CaptureRead& read)
{
    m_readInFlight = false;
    Q_EMIT clipboardReadFinished();
    auto discardPayload = [&] {
        if (read.payloadPath) {
            removePayloadFiles({ *read.payloadPath });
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
    }
    if (!reading.clip) {
        // A picture too large now is too large on every retry.
        if (reading.oversizedPicture) {
            recordChange(changeCount);
        } else {
            markChangeCountUncapturableAfterRetry(changeCount);
        }
        return;
    }
    resetRetryState();

    const ParsedClip& parsed = *reading.clip;
    if (m_settings.dedupConsecutiveEnabled() && m_lastCapturedHash == parsed.contentHash) {
        discardPayload();
        recordChange(changeCount);
        return;
    }
    if (read.payloadError) {
        m_status.reportFailure(AppLog::clipboard(),
            QStringLiteral("Payload write failed: ") + *read.payloadError,
            QStringLiteral("Failed to save clipboard payload."));
        recordChange(changeCount);
        return;
    }
    if (parsed.payloadExtension && !read.payloadPath) {
        // Taken for a duplicate when the read began, but the last capture changed since: read
        // it again so that its payload gets written.
        return;
    }

    ClipItem item;
    item.id = read.id;
    item.createdAt = ClipItem::now();
    item.type = parsed.type;
    item.plainText = parsed.plainText;
    item.payloadPath = read.payloadPath;
    item.sourceApp = m_activeWindow.activeApplication().name;
    item.isPinned = false;
    item.contentHash = parsed.contentHash;
    item.origin = ClipOrigin::original;
    item.derivedFromClipID.reset();
    storeCapture(changeCount, item);
}

void ClipboardMonitorService::storeCapture(quint64 changeCount, const ClipItem& item)
{
    m_storeInFlight = true;
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const int limit = historyLimit();
    const quint64 hashEpoch = m_hashEpoch;
    m_writer->post([this, payloads, limit, hashEpoch, changeCount, item](
                       ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        const auto inserted = repository.insert(item);
        if (inserted) {
            ClipHistoryLimit::prune(repository, *payloads, limit);
        } else if (!inserted.error().isBusy() && item.payloadPath) {
            // No row refers to the file: it would only ever be found by clearing everything.
            payloads->removeFile(*item.payloadPath);
        }
        return [this, changeCount, item, inserted, hashEpoch] {
            finishStore(changeCount, item, inserted, hashEpoch);
        };
    });
}

void ClipboardMonitorService::finishStore(quint64 changeCount, const ClipItem& item,
    const Result<void, RepositoryError>& inserted, quint64 hashEpoch)
{
    m_storeInFlight = false;
    if (!inserted) {
        if (inserted.error().isBusy()) {
            // Another program holds the database (a backup, a sqlite3 shell): the clip waits,
            // with its payload file, for the next poll instead of being lost.
            if (!m_pendingClip) {
                qCWarning(AppLog::clipboard(), "Clip insert delayed: %s",
                    qUtf8Printable(inserted.error().description()));
            }
            m_pendingClip = std::make_pair(changeCount, item);
            return;
        }
        m_pendingClip.reset();
        m_status.reportFailure(AppLog::clipboard(),
            QStringLiteral("Clip insert failed: ") + inserted.error().description(),
            QStringLiteral("Failed to save clipboard item."));
        if (m_lastChangeCount < changeCount) {
            recordChange(changeCount);
        }
        return;
    }
    m_pendingClip.reset();

    // Pruned already, on the writer's thread, right after the insert.
    adoptCapturedHash(item.contentHash, hashEpoch);
    // A change the clipboard has moved past while the insert waited stays unrecorded.
    if (m_lastChangeCount < changeCount) {
        recordChange(changeCount);
    }
    refresh();
    // The post-capture pipeline (runAutomaticOCRIfNeeded) takes the new clip from here.
    Q_EMIT clipCaptured(item);
}

void ClipboardMonitorService::markChangeCountUncapturableAfterRetry(quint64 changeCount)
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

void ClipboardMonitorService::pruneHistory(int maxCount)
{
    const int limit = ClipHistoryLimit::effective(maxCount);
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    m_writer->post([this, payloads, limit](ClipRepository& repository) {
        const int pruned = ClipHistoryLimit::prune(repository, *payloads, limit);
        return ClipHistoryWriter::Continuation([this, pruned] {
            if (pruned > 0) {
                refresh();
            }
        });
    });
}

void ClipboardMonitorService::saveClip(const ClipItem& clip, SaveDone done)
{
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const int limit = historyLimit();
    m_writer->post([this, payloads, limit, clip, done = std::move(done)](
                       ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        const auto inserted = repository.insert(clip);
        if (inserted) {
            ClipHistoryLimit::prune(repository, *payloads, limit);
        }
        return [this, inserted, done] {
            if (inserted) {
                refresh();
            }
            if (done) {
                done(inserted);
            }
        };
    });
}

void ClipboardMonitorService::removePayloadFiles(const QStringList& paths)
{
    m_payloadStore->removeFiles(paths);
}

std::optional<QString> ClipboardMonitorService::fullText(const ClipItem& clip) const
{
    if (!clip.plainTextIsPrefix) {
        return clip.plainText;
    }
    return m_repository->fullText(clip.id);
}

ClipItem ClipboardMonitorService::withFullText(const ClipItem& clip) const
{
    ClipItem whole = clip;
    if (clip.plainTextIsPrefix) {
        whole.plainText = m_repository->fullText(clip.id);
        whole.plainTextIsPrefix = false;
    }
    return whole;
}

void ClipboardMonitorService::paste(const ClipItem& listed)
{
    // A listed clip holds the start of its text; the clipboard gets all of it.
    m_pasteBack->paste(withFullText(listed));
}

void ClipboardMonitorService::runImageOCR(const ClipItem& clip)
{
    m_actionDispatcher->runImageOCR(clip);
}

void ClipboardMonitorService::runAITranslate(const ClipItem& clip)
{
    // The listed clip holds the start of its text; the translation is of all of it.
    m_actionDispatcher->runAITranslate(withFullText(clip));
}

void ClipboardMonitorService::publishSystemTranslation(const QString& text, const ClipItem& clip)
{
    m_actionDispatcher->publishSystemTranslation(text, clip);
}

void ClipboardMonitorService::reportSystemTranslationFailure(const QString& message)
{
    m_actionDispatcher->reportSystemTranslationFailure(message);
}

void ClipboardMonitorService::copyProResultToPasteboard(const std::optional<ClipItem>& clip)
{
    m_actionDispatcher->copyProResultToPasteboard(clip);
}

void ClipboardMonitorService::runAutomaticOCRIfNeeded(const ClipItem& clip)
{
    m_actionDispatcher->runAutomaticOCRIfNeeded(clip);
}

void ClipboardMonitorService::writeOwnText(const QString& text)
{
    m_pasteBack->writeOwnText(text);
}

void ClipboardMonitorService::sendPasteKeystroke()
{
    m_pasteBack->sendPasteKeystroke();
}

void ClipboardMonitorService::adoptOwnWrite(const std::optional<QString>& capturedHash)
{
    // Counted as seen: the next poll finds no new change.
    m_lastChangeCount = m_clipboard.changeCount();
    m_lastCapturedHash = capturedHash;
    ++m_hashEpoch;
    resetRetryState();
}

void ClipboardMonitorService::updateTextClip(const ClipItem& clip, const QString& text)
{
    if (clip.type != ClipType::text) {
        setBannerMessage(QStringLiteral("Only text clips can be edited."));
        return;
    }
    const quint64 hashEpoch = m_hashEpoch;
    // Hashing and storing a long text both take a while: neither happens on the GUI thread.
    m_writer->post([this, hashEpoch, id = clip.id, text](
                       ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        const QString hash = ClipboardParser::hash(text.toUtf8());
        // The clip may have been pruned or cleared while it was being edited; the database
        // takes an update of a missing row without complaint, so look first.
        std::optional<QString> failure;
        if (!repository.contains(id, ClipType::text)) {
            failure = QStringLiteral("no such clip");
        } else if (const auto updated = repository.updatePlainText(id, text, hash); !updated) {
            failure = updated.error().description();
        }
        if (failure) {
            return [this, id, failure] {
                m_status.reportFailure(AppLog::clipboard(),
                    QStringLiteral("Updating text clip failed: ") + *failure,
                    QStringLiteral("Failed to save text clip."));
                Q_EMIT textClipUpdateFinished(id, false);
            };
        }
        return [this, id, hashEpoch, newest = repository.newestContentHash()] {
            adoptCapturedHash(newest, hashEpoch);
            resetRetryState();
            refresh();
            setBannerMessage(QStringLiteral("Text clip saved."));
            Q_EMIT textClipUpdateFinished(id, true);
        };
    });
}

void ClipboardMonitorService::clearCurrentFilter()
{
    if (m_filter == ClipFilter::all) {
        clearEverything(QStringLiteral("Cleared all clipboard history."));
        return;
    }
    const ClipFilter filter = m_filter;
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const quint64 hashEpoch = m_hashEpoch;
    m_writer->post([this, filter, payloads, hashEpoch](ClipRepository& repository) {
        const QStringList paths = repository.payloadPaths(filter);
        const bool deleted = repository.deleteMatching(filter);
        if (deleted) {
            payloads->removeFiles(paths);
        }
        return ClipHistoryWriter::Continuation(
            [this, filter, deleted, hashEpoch, newest = repository.newestContentHash()] {
                adoptCapturedHash(newest, hashEpoch);
                resetRetryState();
                refresh();
                setBannerMessage(deleted ? QStringLiteral("Cleared ") + title(filter).toLower()
                            + QStringLiteral(" clips.")
                                         : clearFailedMessage());
            });
    });
}

void ClipboardMonitorService::clearHistory()
{
    clearEverything(std::nullopt);
}

void ClipboardMonitorService::clearEverything(std::optional<QString> successBanner)
{
    const std::shared_ptr<PayloadStore> payloads = m_payloadStore;
    const quint64 hashEpoch = m_hashEpoch;
    m_writer->post([this, payloads, hashEpoch, successBanner](ClipRepository& repository) {
        const bool cleared = repository.clear();
        if (cleared) {
            payloads->clearAll();
        }
        const std::optional<QString> newest
            = cleared ? std::nullopt : repository.newestContentHash();
        return ClipHistoryWriter::Continuation([this, cleared, newest, hashEpoch, successBanner] {
            adoptCapturedHash(newest, hashEpoch);
            resetRetryState();
            refresh();
            if (!cleared) {
                setBannerMessage(clearFailedMessage());
            } else if (successBanner) {
                setBannerMessage(*successBanner);
            }
        });
    });
}
