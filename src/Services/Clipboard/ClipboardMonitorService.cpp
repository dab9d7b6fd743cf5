#include "Services/Clipboard/ClipboardMonitorService.h"

#include "Data/Database/ClipHistoryWriter.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Database/ClipSearcher.h"
#include "Data/Payloads/PayloadStore.h"
#include "Pro/ProActionRuntime.h"
#include "Services/Clipboard/ClipActionDispatcher.h"
#include "Services/Clipboard/ClipCaptureLoop.h"
#include "Services/Clipboard/ClipHistoryLimit.h"
#include "Services/Clipboard/ClipPasteBack.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Utils/AppLog.h"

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
        [this](const std::optional<QString>& hash) { m_captureLoop->adoptOwnWrite(hash); },
        [this] { refresh(); });
    m_actionDispatcher = std::make_unique<ClipActionDispatcher>(
        *this, m_settings, m_activeWindow, m_proActions->engine(), m_proActions->pool());
    connect(this, &ClipboardMonitorService::clipCaptured, m_actionDispatcher.get(),
        &ClipActionDispatcher::runAutomaticOCRIfNeeded);

    // A crash between a payload write and its row leaves a file no row refers to; at start
    // nothing is being written, so any such file can go. Skipped when the rows cannot be read.
    m_payloadStore->prepareDirectory();
    if (const std::optional<QStringList> referenced = m_repository->allPayloadPaths()) {
        m_payloadStore->removeFilesOtherThan(*referenced);
    }

    m_captureLoop = std::make_unique<ClipCaptureLoop>(m_clipboard, m_activeWindow, m_settings,
        m_parser, m_payloadStore, *m_writer, m_status, m_repository->newestContentHash());
    connect(m_captureLoop.get(), &ClipCaptureLoop::readFinished, this,
        &ClipboardMonitorService::clipboardReadFinished);
    connect(m_captureLoop.get(), &ClipCaptureLoop::polled, this,
        &ClipboardMonitorService::noticeOutsideChanges);
    connect(m_captureLoop.get(), &ClipCaptureLoop::clipStored, this, [this](const ClipItem& clip) {
        refresh();
        // The post-capture pipeline (runAutomaticOCRIfNeeded) takes the new clip from here.
        Q_EMIT clipCaptured(clip);
    });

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

ClipboardMonitorService::~ClipboardMonitorService()
{
    // Copies still waiting for another program's lock get a last try before the writer ends.
    m_captureLoop->handOverWaitingClips();
}

void ClipboardMonitorService::setClips(QList<ClipItem> clips)
{
    publishClips(std::move(clips), true);
}

void ClipboardMonitorService::publishClips(QList<ClipItem> clips, bool complete)
{
    // Rows stored before the data folder moved name their files at the old place.
    m_payloadStore->resolve(clips);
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
    m_captureLoop->start();
}

void ClipboardMonitorService::stop()
{
    m_captureLoop->stop();
}

bool ClipboardMonitorService::isRunning() const
{
    return m_captureLoop->isRunning();
}

void ClipboardMonitorService::finishWrites()
{
    m_writer->finish();
}

void ClipboardMonitorService::noticeOutsideChanges()
{
    // A write of the program's own is under way: its outcome refreshes the list anyway, and
    // an outside change made meanwhile is seen at the next poll.
    if (m_writer->pending() > 0) {
        return;
    }
    const std::optional<qint64> version = m_repository->dataVersion();
    if (!version || version == m_listedDataVersion) {
        return;
    }
    // Rows another program deleted must neither stay listed (a paste would store them again)
    // nor stand as the last capture that a new copy is compared with.
    refresh();
    m_captureLoop->adoptHistoryChange(
        m_repository->newestContentHash(), m_captureLoop->hashEpoch());
}

void ClipboardMonitorService::refresh()
{
    // Read first: a change committed while the list is read is seen again at the next poll.
    m_listedDataVersion = m_repository->dataVersion();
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
    ClipItem clip = withFullText(listed);
    clip.payloadPath = m_payloadStore->resolve(clip.payloadPath);
    m_pasteBack->paste(clip);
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

void ClipboardMonitorService::updateTextClip(const ClipItem& clip, const QString& text)
{
    updateTextClip(clip, TextDraft(text));
}

void ClipboardMonitorService::updateTextClip(const ClipItem& clip, const TextDraft& draft)
{
    if (clip.type != ClipType::text) {
        setBannerMessage(QStringLiteral("Only text clips can be edited."));
        return;
    }
    const quint64 hashEpoch = m_captureLoop->hashEpoch();
    // Hashing and storing a long text both take a while: neither happens on the GUI thread.
    m_writer->post([this, hashEpoch, id = clip.id, draft](
                       ClipRepository& repository) -> ClipHistoryWriter::Continuation {
        const QString text = draft.whole();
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
            m_captureLoop->adoptHistoryChange(newest, hashEpoch);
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
    const quint64 hashEpoch = m_captureLoop->hashEpoch();
    m_writer->post([this, filter, payloads, hashEpoch](ClipRepository& repository) {
        const QStringList paths = repository.payloadPaths(filter);
        const bool deleted = repository.deleteMatching(filter);
        if (deleted) {
            payloads->removeFiles(paths);
            // The log now holds every page the delete touched, until the next write.
            repository.reclaimSpace();
        }
        return ClipHistoryWriter::Continuation(
            [this, filter, deleted, hashEpoch, newest = repository.newestContentHash()] {
                m_captureLoop->adoptHistoryChange(newest, hashEpoch);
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
    const quint64 hashEpoch = m_captureLoop->hashEpoch();
    m_writer->post([this, payloads, hashEpoch, successBanner](ClipRepository& repository) {
        const bool cleared = repository.clear();
        if (cleared) {
            payloads->clearAll();
            repository.reclaimSpace();
        }
        const std::optional<QString> newest
            = cleared ? std::nullopt : repository.newestContentHash();
        return ClipHistoryWriter::Continuation([this, cleared, newest, hashEpoch, successBanner] {
            m_captureLoop->adoptHistoryChange(newest, hashEpoch);
            refresh();
            if (!cleared) {
                setBannerMessage(clearFailedMessage());
            } else if (successBanner) {
                setBannerMessage(*successBanner);
            }
        });
    });
}
