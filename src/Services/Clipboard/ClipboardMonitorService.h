#pragma once

#include "Data/Database/RepositoryError.h"
#include "Models/ClipItem.h"
#include "Models/TextDraft.h"
#include "Pro/ProBusyKind.h"
#include "Services/Clipboard/ClipActionHost.h"
#include "Services/Clipboard/ClipCaptureLoop.h"
#include "Services/Clipboard/DrawerStatus.h"
#include "Utils/Result.h"

#include <QList>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ActiveWindow;
class ClipActionDispatcher;
class ClipHistoryWriter;
class ClipPasteBack;
class Clipboard;
class ClipboardParser;
class ClipRepository;
class ClipSearcher;
class KeystrokeSender;
class PayloadStore;
class ProActionRuntime;
class SettingsStore;

// The hub of the program: watches the clipboard with a 0.4 s poll, turns each new change into a
// stored clip, keeps the history within the user's limit, writes clips back on paste, and
// publishes the state the drawer shows.
//
// It composes the parts that do the work and publishes their state under one set of names: the
// capture (ClipCaptureLoop), the writes back to the clipboard (ClipPasteBack), the banner, action
// result and busy state (DrawerStatus) and the actions (ClipActionDispatcher, which sees the
// monitor only as its ClipActionHost). The list, its refresh and the edits of the history are
// its own.
//
// The published state lives on the GUI thread. Every write to the history runs on its writer
// thread (ClipHistoryWriter): captures, paste copies, edits, clears, prunes; each write's
// outcome comes back by a queued call, and only then is the list refreshed and the banner set.
// The GUI thread reads the history (the list's first page, whole texts) through a connection of
// its own, which no write holds up.
class ClipboardMonitorService : public QObject, public ClipActionHost
{
    Q_OBJECT

public:
    static constexpr int pollIntervalMs = ClipCaptureLoop::pollIntervalMs;
    static constexpr int maxUncapturableRetries = ClipCaptureLoop::maxUncapturableRetries;
    // Clips enough to fill the tallest drawer: a longer list is published in two steps, first
    // its start and then all of it, so that a keystroke is answered before thousands of clips
    // are read.
    static constexpr int firstPageRows = 64;

    // Takes over the repository, payload store, parser and the action runtime (the engine with
    // its six actions, built where the program is put together); the settings and the three
    // desktop services must outlive the monitor. Records the clipboard's current change count
    // (what is on the clipboard now is never captured), prunes the history to the limit and
    // loads the list.
    ClipboardMonitorService(SettingsStore& settings, std::unique_ptr<ClipRepository> repository,
        std::unique_ptr<PayloadStore> payloadStore, std::unique_ptr<ClipboardParser> parser,
        std::unique_ptr<ProActionRuntime> proActions, Clipboard& clipboard,
        ActiveWindow& activeWindow, KeystrokeSender& keystrokes, QObject* parent = nullptr);
    ~ClipboardMonitorService() override;

    // Published state. Every setter stores the value and then emits its signal, also when the
    // value is unchanged; searchText and filter refresh the list after every assignment.
    const QList<ClipItem>& clips() const { return m_clips; }
    // False while clips() holds only the start of the list (more than firstPageRows clips), the
    // rest being read off the GUI thread; clipsChanged follows again with all of it.
    bool clipsComplete() const { return m_clipsComplete; }
    void setClips(QList<ClipItem> clips);
    const QString& searchText() const { return m_searchText; }
    void setSearchText(const QString& text);
    ClipFilter filter() const { return m_filter; }
    void setFilter(ClipFilter filter);
    const std::optional<QString>& bannerMessage() const override
    {
        return m_status.bannerMessage();
    }
    void setBannerMessage(const std::optional<QString>& message) override;
    // Whether the banner reports a failure (a copy that was not kept), set before
    // bannerMessageChanged.
    bool bannerIsFailure() const
    {
        return m_status.bannerTone() == DrawerStatus::BannerTone::failure;
    }
    const std::optional<QString>& proResultTitle() const { return m_status.proResultTitle(); }
    void setProResultTitle(const std::optional<QString>& title);
    const std::optional<QString>& proResultText() const override
    {
        return m_status.proResultText();
    }
    void setProResultText(const std::optional<QString>& text);
    const std::optional<QString>& proResultClipID() const override
    {
        return m_status.proResultClipID();
    }
    void setProResultClipID(const std::optional<QString>& clipID);
    std::optional<ProBusyKind> proBusyState() const override { return m_status.proBusyState(); }
    void setProBusyState(std::optional<ProBusyKind> state);

    // Polling: the first poll follows one interval after start(); stop() ends it.
    void start();
    void stop();
    bool isRunning() const;
    // One poll at once, beside the timer's, and whether a read of the clipboard is under way
    // (clipboardReadFinished follows it): a caller advances the polls instead of waiting them out.
    void pollNow() { m_captureLoop->pollNow(); }
    bool clipboardReadInFlight() const { return m_captureLoop->readInFlight(); }
    // Lets the history's writer run every write handed to it and stop, for an end of the
    // process that skips the teardown; nothing is written afterwards.
    void finishWrites();

    // Reloads the list for the current search and filter, at most the history limit of rows.
    // Without a search the first page of the list is read at once, and a longer list follows
    // from the search thread; a search runs on that thread from its start. What the thread
    // reads arrives later (clipsChanged), unless a newer refresh came first.
    void refresh();

    // Writes the clip back to the clipboard, adds a copy of it on top of the history unless the
    // newest clip has the same content, and sends the paste keystroke when auto paste is on.
    void paste(const ClipItem& clip);
    // Replaces the text (and hash) of a text clip; other kinds are refused at once. The write
    // runs off the GUI thread; its outcome arrives as the banner ("Text clip saved." or "Failed
    // to save text clip.") and textClipUpdateFinished.
    void updateTextClip(const ClipItem& clip, const QString& text);
    // The same for an editor's draft, whose head and rest are joined off the GUI thread.
    void updateTextClip(const ClipItem& clip, const TextDraft& draft);
    // Deletes every clip of the current filter (the whole history for "all"), search ignored;
    // the banner follows once the rows are gone.
    void clearCurrentFilter();
    // Deletes every clip and every payload file, off the GUI thread; no banner unless it fails.
    void clearHistory();

    // Actions on a clip and the post-capture pipeline; ClipActionDispatcher does the work. Each
    // run's outcome arrives as the banner and, for a result, the three result fields.
    //
    // The preview pane's "To Text": recognition of a picture held as a payload file. Holds the
    // busy state while it runs; refused while anything holds it.
    void runImageOCR(const ClipItem& clip);
    // The preview pane's "Translate" when AI translation is in use, of the clip's whole text.
    void runAITranslate(const ClipItem& clip);
    // The outcome of the desktop translation the preview pane ran itself.
    void publishSystemTranslation(const QString& text, const ClipItem& clip);
    void reportSystemTranslationFailure(const QString& message);
    // Copies the shown result (never captured back) and saves it as a clip, derived from
    // `clip` only when the result belongs to it.
    void copyProResultToPasteboard(const std::optional<ClipItem>& clip);
    // Called with every newly captured clip (never a saved result or a paste copy): starts the
    // post-capture run later on the event loop when at least one stage is switched on.
    void runAutomaticOCRIfNeeded(const ClipItem& clip);
    ClipActionDispatcher& actionDispatcher() { return *m_actionDispatcher; }

    // Puts `text` on the clipboard as the program's own write: the poll never captures it.
    void writeOwnText(const QString& text) override;
    // Deletes the oldest unpinned clips beyond `maxCount` (the default limit for zero or less)
    // with their payload files, off the GUI thread; the list is refreshed when rows went.
    void pruneHistory(int maxCount);
    // Stores a clip made by the program (an action's result), prunes the history to the limit
    // and refreshes the list, off the GUI thread; `done` then gets the insert's outcome.
    void saveClip(const ClipItem& clip, SaveDone done = {}) override;
    // Writes handed to the history's writer whose outcome has not arrived yet.
    int pendingWrites() const;
    void sendPasteKeystroke() override;

    // A stored clip's whole text: the listed clips hold only its first
    // ClipRepository::kListTextPrefix characters. Absent when the clip is gone or has no text.
    std::optional<QString> fullText(const ClipItem& clip) const;

    // The GUI thread's connection to the history, for reads; writes go through the writer.
    ClipRepository& repository() { return *m_repository; }
    PayloadStore& payloadStore() { return *m_payloadStore; }
    SettingsStore& settings() { return m_settings; }
    // The action engine, the pool its actions run on and the settings snapshot they read.
    ProActionRuntime& proActions() { return *m_proActions; }

Q_SIGNALS:
    void clipsChanged(const QList<ClipItem>& clips);
    void searchTextChanged(const QString& searchText);
    void filterChanged(ClipFilter filter);
    void bannerMessageChanged(const std::optional<QString>& bannerMessage);
    void proResultTitleChanged(const std::optional<QString>& proResultTitle);
    void proResultTextChanged(const std::optional<QString>& proResultText);
    void proResultClipIDChanged(const std::optional<QString>& proResultClipID);
    void proBusyStateChanged(std::optional<ProBusyKind> proBusyState);
    // A newly captured clip has been stored and the list refreshed.
    void clipCaptured(const ClipItem& clip);
    // The outcome of updateTextClip for the clip `id`, after the banner was set.
    void textClipUpdateFinished(const QString& id, bool saved);
    // Every write handed to the history's writer so far has had its outcome published.
    void historyWritesFinished();
    // A read of the clipboard came back from the reader's thread, whatever it found.
    void clipboardReadFinished();

private:
    // The rest of ClipActionHost, for the dispatcher only.
    void reportFailure(
        const QLoggingCategory& category, const QString& logLine, const QString& banner) override;
    void setProResult(std::optional<QString> title, std::optional<QString> text,
        std::optional<QString> clipID) override;
    std::unique_ptr<ProBusyScope> holdBusy(ProBusyKind kind) override;

    // Forgets every clip; `successBanner` is shown once that is done.
    void clearEverything(std::optional<QString> successBanner);
    void reportReadFailure(const QString& description);
    int historyLimit() const;
    ClipItem withFullText(const ClipItem& clip) const;
    void publishClips(QList<ClipItem> clips, bool complete);
    // On every poll: when another connection (another program) changed the history since the
    // last refresh, the list is read again and the de-duplication reference follows it.
    void noticeOutsideChanges();

    QList<ClipItem> m_clips;
    bool m_clipsComplete = true;
    QString m_searchText;
    ClipFilter m_filter = ClipFilter::all;
    DrawerStatus m_status;

    SettingsStore& m_settings;
    std::unique_ptr<ClipRepository> m_repository;
    std::unique_ptr<ClipSearcher> m_searcher;
    quint64 m_searchTicket = 0;
    // PRAGMA data_version when the list was last read.
    std::optional<qint64> m_listedDataVersion;
    // Shared with reads still running on the reader's thread.
    std::shared_ptr<PayloadStore> m_payloadStore;
    std::shared_ptr<ClipboardParser> m_parser;
    Clipboard& m_clipboard;
    ActiveWindow& m_activeWindow;
    KeystrokeSender& m_keystrokes;
    // Before the writer, which goes first: no outcome of a write they handed over reaches them
    // gone.
    std::unique_ptr<ClipCaptureLoop> m_captureLoop;
    std::unique_ptr<ClipPasteBack> m_pasteBack;
    // Goes after the runtime, whose pool waits for running jobs: their continuations find the
    // dispatcher still there.
    std::unique_ptr<ClipActionDispatcher> m_actionDispatcher;
    std::unique_ptr<ProActionRuntime> m_proActions;

    // Goes first: every write already handed over still runs, but no outcome reaches a monitor
    // (or dispatcher) that is being destroyed.
    std::unique_ptr<ClipHistoryWriter> m_writer;
};
