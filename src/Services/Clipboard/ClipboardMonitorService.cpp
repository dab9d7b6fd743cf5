#include "Services/Clipboard/ClipboardMonitorService.h"

#include "App/SettingsStore.h"
#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/ActiveWindow.h"
#include "Platform/Clipboard.h"
#include "Platform/KeystrokeSender.h"
#include "Pro/ProActionRuntime.h"
#include "Services/Clipboard/ClipActionDispatcher.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Utils/AppLog.h"

#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QUrl>

namespace {

// What a stored limit of zero or below means: the default, never "keep nothing".
constexpr int kDefaultHistoryLimit = 500;

const QString kTextType = QStringLiteral("text/plain");
const QString kRtfType = QStringLiteral("text/rtf");
const QString kHtmlType = QStringLiteral("text/html");
const QString kPngType = QStringLiteral("image/png");

QString clearFailedMessage()
{
    return QStringLiteral("Failed to clear clipboard history.");
}

std::optional<QByteArray> readFile(const std::optional<QString>& path)
{
    if (!path || path->isEmpty()) {
        return std::nullopt;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return file.readAll();
}

} // namespace

ClipboardMonitorService::ClipboardMonitorService(SettingsStore& settings,
    std::unique_ptr<ClipRepository> repository, std::unique_ptr<PayloadStore> payloadStore,
    std::unique_ptr<ClipboardParser> parser, Clipboard& clipboard, ActiveWindow& activeWindow,
    KeystrokeSender& keystrokes, VocabularyStore& vocabulary, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_repository(std::move(repository))
    , m_payloadStore(std::move(payloadStore))
    , m_parser(std::move(parser))
    , m_clipboard(clipboard)
    , m_activeWindow(activeWindow)
    , m_keystrokes(keystrokes)
    , m_proActions(std::make_unique<ProActionRuntime>(settings, vocabulary))
{
    m_actionDispatcher = std::make_unique<ClipActionDispatcher>(
        *this, m_activeWindow, m_proActions->engine(), m_proActions->pool());
    connect(this, &ClipboardMonitorService::clipCaptured, m_actionDispatcher.get(),
        &ClipActionDispatcher::runAutomaticOCRIfNeeded);

    m_timer.setInterval(pollIntervalMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &ClipboardMonitorService::poll);

    // Whatever is on the clipboard now was copied before the program ran: only later changes
    // are captured.
    m_lastChangeCount = m_clipboard.changeCount();
    m_lastCapturedHash = newestContentHash();

    // Both subscriptions deliver the current value at once, so every start prunes the history
    // to the limit.
    connect(&m_settings, &SettingsStore::monitoringPausedChanged, this, [this] { refresh(); });
    refresh();
    connect(&m_settings, &SettingsStore::historyMaxCountChanged, this, [this](int maxCount) {
        pruneHistory(maxCount);
        refresh();
    });
    pruneHistory(m_settings.historyMaxCount());
    refresh();

    refresh();
}

ClipboardMonitorService::~ClipboardMonitorService() = default;

void ClipboardMonitorService::setClips(QList<ClipItem> clips)
{
    m_clips = std::move(clips);
    Q_EMIT clipsChanged(m_clips);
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
    m_bannerMessage = message;
    Q_EMIT bannerMessageChanged(m_bannerMessage);
}

void ClipboardMonitorService::setProResultTitle(const std::optional<QString>& title)
{
    m_proResultTitle = title;
    Q_EMIT proResultTitleChanged(m_proResultTitle);
}

void ClipboardMonitorService::setProResultText(const std::optional<QString>& text)
{
    m_proResultText = text;
    Q_EMIT proResultTextChanged(m_proResultText);
}

void ClipboardMonitorService::setProResultClipID(const std::optional<QString>& clipID)
{
    m_proResultClipID = clipID;
    Q_EMIT proResultClipIDChanged(m_proResultClipID);
}

void ClipboardMonitorService::setProBusyState(std::optional<ProBusyKind> state)
{
    m_proBusyState = state;
    Q_EMIT proBusyStateChanged(m_proBusyState);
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
    setClips(m_repository->fetch(m_searchText, m_filter, historyLimit()));
}

int ClipboardMonitorService::historyLimit() const
{
    const int limit = m_settings.historyMaxCount();
    return limit > 0 ? limit : kDefaultHistoryLimit;
}

std::optional<QString> ClipboardMonitorService::newestContentHash()
{
    const QList<ClipItem> newest = m_repository->fetch(QString(), ClipFilter::all, 1);
    if (newest.isEmpty()) {
        return std::nullopt;
    }
    return newest.first().contentHash;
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

void ClipboardMonitorService::poll()
{
    // Reading another client's clipboard is a round trip; should anything spin the event loop
    // meanwhile, a second tick must not start a second capture of the same change.
    if (m_polling) {
        return;
    }
    m_polling = true;
    const quint64 changeCount = m_clipboard.changeCount();
    if (!m_settings.monitoringPaused() && changeCount != m_lastChangeCount) {
        capture(changeCount);
    }
    m_polling = false;
}

void ClipboardMonitorService::capture(quint64 changeCount)
{
    const ActiveApplication front = m_activeWindow.activeApplication();
    if (m_settings.shouldIgnore(front.name, front.identifier)) {
        qCDebug(AppLog::clipboard(), "Ignored clipboard capture from %s",
            qUtf8Printable(front.name.value_or(QStringLiteral("unknown app"))));
        recordChange(changeCount);
        return;
    }

    const std::optional<ParsedClip> parsed
        = m_parser->parse(m_clipboard, m_settings.ignoredFileExtensions());
    if (!parsed) {
        markChangeCountUncapturableAfterRetry(changeCount);
        return;
    }
    resetRetryState();

    if (m_settings.dedupConsecutiveEnabled() && m_lastCapturedHash == parsed->contentHash) {
        recordChange(changeCount);
        return;
    }

    const QString id = ClipItem::newId();

    std::optional<QString> payloadPath;
    if (parsed->payloadData && parsed->payloadExtension) {
        auto written = m_payloadStore->write(*parsed->payloadData, id, *parsed->payloadExtension);
        if (!written) {
            qCCritical(
                AppLog::clipboard(), "Payload write failed: %s", qUtf8Printable(written.error()));
            setBannerMessage(QStringLiteral("Failed to save clipboard payload."));
            recordChange(changeCount);
            return;
        }
        payloadPath = written.value();
    }

    ClipItem item;
    item.id = id;
    item.createdAt = ClipItem::now();
    item.type = parsed->type;
    item.plainText = parsed->plainText;
    item.payloadPath = payloadPath;
    item.sourceApp = m_activeWindow.activeApplication().name;
    item.isPinned = false;
    item.contentHash = parsed->contentHash;
    item.origin = ClipOrigin::original;
    item.derivedFromClipID.reset();

    const auto inserted = m_repository->insert(item);
    if (!inserted) {
        qCCritical(AppLog::clipboard(), "Clip insert failed: %s",
            qUtf8Printable(inserted.error().description()));
        setBannerMessage(QStringLiteral("Failed to save clipboard item."));
        // No row refers to the file: it would only ever be found by clearing everything.
        if (payloadPath) {
            removePayloadFiles({ *payloadPath });
        }
        recordChange(changeCount);
        return;
    }

    pruneHistory(m_settings.historyMaxCount());
    m_lastCapturedHash = item.contentHash;
    recordChange(changeCount);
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
    const int limit = maxCount > 0 ? maxCount : kDefaultHistoryLimit;
    const QStringList paths = m_repository->payloadPathsBeyondLimit(limit);
    if (m_repository->prune(limit)) {
        removePayloadFiles(paths);
    }
}

void ClipboardMonitorService::removePayloadFiles(const QStringList& paths)
{
    m_payloadStore->removeFiles(paths);
}

std::unique_ptr<QMimeData> ClipboardMonitorService::contentFor(const ClipItem& clip) const
{
    auto content = std::make_unique<QMimeData>();
    bool written = false;
    auto setText = [&](const std::optional<QString>& text) {
        if (text && !text->isEmpty()) {
            content->setText(*text);
            written = true;
        }
    };
    auto setPicture = [&](const QByteArray& png, const QImage& image) {
        if (!png.isEmpty()) {
            content->setData(kPngType, png);
            written = true;
        }
        if (!image.isNull()) {
            // Also as an image, so readers that want another picture format get one.
            content->setImageData(image);
            written = true;
        }
    };

    switch (clip.type) {
    case ClipType::text:
        setText(clip.plainText);
        break;
    case ClipType::rtf:
    case ClipType::html:
        setText(clip.plainText);
        if (const auto bytes = readFile(clip.payloadPath)) {
            content->setData(clip.type == ClipType::rtf ? kRtfType : kHtmlType, *bytes);
            written = true;
        }
        break;
    case ClipType::media: {
        const std::optional<QUrl> url = clip.documentURL();
        if (!url) {
            // A picture taken from the clipboard: its PNG payload as it was stored.
            if (const auto bytes = readFile(clip.payloadPath)) {
                setPicture(*bytes, QImage::fromData(*bytes));
            }
        } else if (clip.isImageFile()) {
            // An image file goes back as the picture it holds; the file itself only when it
            // can no longer be decoded.
            const QImage image(url->toLocalFile());
            if (!image.isNull()) {
                setPicture(ClipboardParser::pngData(image).value_or(QByteArray()), image);
            } else {
                content->setUrls({ *url });
                written = true;
            }
        } else {
            content->setUrls({ *url });
            written = true;
        }
        break;
    }
    case ClipType::document:
        if (const std::optional<QUrl> url = clip.documentURL()) {
            content->setUrls({ *url });
            written = true;
            const QString path = url->toLocalFile();
            if (!path.isEmpty()) {
                content->setText(path);
            }
        }
        break;
    }
    if (!written) {
        return nullptr;
    }
    return content;
}

void ClipboardMonitorService::paste(const ClipItem& clip)
{
    std::unique_ptr<QMimeData> content = contentFor(clip);
    const bool written = content != nullptr;
    // Null content clears the clipboard: a clip that cannot be written leaves it empty rather
    // than showing the previous content as if it had been pasted.
    m_clipboard.setContent(std::move(content));

    m_lastChangeCount = m_clipboard.changeCount();
    m_lastCapturedHash = clip.contentHash;
    resetRetryState();

    if (written) {
        promotePastedClipIfNeeded(clip);
    }
    if (m_settings.autoPasteEnabled()) {
        sendPasteKeystroke();
    }
}

void ClipboardMonitorService::runImageOCR(const ClipItem& clip)
{
    m_actionDispatcher->runImageOCR(clip);
}

void ClipboardMonitorService::runAITranslate(const ClipItem& clip)
{
    m_actionDispatcher->runAITranslate(clip);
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

void ClipboardMonitorService::runPostCapturePipeline(const ClipItem& clip)
{
    m_actionDispatcher->runPostCapturePipeline(clip);
}

QList<BuiltInClipPlugin> ClipboardMonitorService::enabledPostCapturePlugins(
    const ClipItem& clip) const
{
    return m_actionDispatcher->enabledPostCapturePlugins(clip);
}

ClipPipelineRunner ClipboardMonitorService::makePipelineRunner(
    const QList<BuiltInClipPlugin>& plugins) const
{
    return m_actionDispatcher->makePipelineRunner(plugins);
}

void ClipboardMonitorService::writeOwnText(const QString& text)
{
    auto content = std::make_unique<QMimeData>();
    content->setText(text);
    m_clipboard.setContent(std::move(content));
    // Counted as seen: the next poll finds no new change. The text is no capture either, so
    // the next copy of the same text is stored.
    m_lastChangeCount = m_clipboard.changeCount();
    m_lastCapturedHash.reset();
    resetRetryState();
}

void ClipboardMonitorService::promotePastedClipIfNeeded(const ClipItem& clip)
{
    if (newestContentHash() == clip.contentHash) {
        return;
    }
    const QString id = ClipItem::newId();
    auto duplicated = m_payloadStore->duplicate(clip.payloadPath, id);
    if (!duplicated) {
        qCCritical(AppLog::clipboard(), "Promoting pasted clip failed: %s",
            qUtf8Printable(duplicated.error()));
        setBannerMessage(QStringLiteral("Pasted, but failed to move item to top."));
        return;
    }

    ClipItem copy = clip;
    copy.id = id;
    copy.createdAt = ClipItem::now();
    copy.payloadPath = duplicated.value();
    copy.isPinned = false;

    const auto inserted = m_repository->insert(copy);
    if (!inserted) {
        qCCritical(AppLog::clipboard(), "Promoting pasted clip failed: %s",
            qUtf8Printable(inserted.error().description()));
        setBannerMessage(QStringLiteral("Pasted, but failed to move item to top."));
        if (copy.payloadPath) {
            removePayloadFiles({ *copy.payloadPath });
        }
        return;
    }
    pruneHistory(m_settings.historyMaxCount());
    refresh();
}

void ClipboardMonitorService::sendPasteKeystroke()
{
    m_keystrokes.sendPaste();
}

void ClipboardMonitorService::updateTextClip(const ClipItem& clip, const QString& text)
{
    if (clip.type != ClipType::text) {
        setBannerMessage(QStringLiteral("Only text clips can be edited."));
        return;
    }
    const QString hash = ClipboardParser::hash(text.toUtf8());

    // The clip may have been pruned or cleared while it was being edited; the database takes
    // an update of a missing row without complaint, so look first.
    if (!m_repository->contains(clip.id, ClipType::text)) {
        qCCritical(AppLog::clipboard(), "Updating text clip failed: %s", "no such clip");
        setBannerMessage(QStringLiteral("Failed to save text clip."));
        return;
    }

    const auto updated = m_repository->updatePlainText(clip.id, text, hash);
    if (!updated) {
        qCCritical(AppLog::clipboard(), "Updating text clip failed: %s",
            qUtf8Printable(updated.error().description()));
        setBannerMessage(QStringLiteral("Failed to save text clip."));
        return;
    }
    m_lastCapturedHash = newestContentHash();
    resetRetryState();
    refresh();
    setBannerMessage(QStringLiteral("Text clip saved."));
}

void ClipboardMonitorService::clearCurrentFilter()
{
    if (m_filter == ClipFilter::all) {
        if (clearHistory()) {
            setBannerMessage(QStringLiteral("Cleared all clipboard history."));
        }
        return;
    }
    const QStringList paths = m_repository->payloadPaths(m_filter);
    const bool deleted = m_repository->deleteMatching(m_filter);
    if (deleted) {
        removePayloadFiles(paths);
    }
    m_lastCapturedHash = newestContentHash();
    resetRetryState();
    refresh();
    setBannerMessage(deleted
            ? QStringLiteral("Cleared ") + title(m_filter).toLower() + QStringLiteral(" clips.")
            : clearFailedMessage());
}

bool ClipboardMonitorService::clearHistory()
{
    const bool cleared = m_repository->clear();
    if (cleared) {
        m_payloadStore->clearAll();
    }
    m_lastCapturedHash = cleared ? std::nullopt : newestContentHash();
    resetRetryState();
    refresh();
    if (!cleared) {
        setBannerMessage(clearFailedMessage());
    }
    return cleared;
}
