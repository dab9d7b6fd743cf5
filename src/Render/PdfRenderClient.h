#pragma once

#include "Render/RenderFrameReader.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSizeF>
#include <QTimer>

#include <optional>

class ConfinedProcess;

// One PDF opened in the renderer child process (vellisent-render, beside the program):
// the program itself never parses or renders a PDF. The renderer is started at once with nothing
// but the path; it answers with the page sizes (opened()), then renders the pages asked for, one
// at a time, newest wish first (pageRendered()). It runs under a memory limit, and it is killed
// with its whole process group when opening or one page takes longer than its limit, when it
// answers out of turn or to another request than the one in flight, and when this object goes;
// failed() then says why, once, and nothing follows. Every exchange runs on the event loop; nothing
// here waits for the renderer.
class PdfRenderClient : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        // The renderer could not be started (not installed beside the program).
        rendererMissing,
        // The PDF library refused the file: damaged, not a PDF, or locked with a password.
        unreadable,
        // Opening or one page took longer than its limit.
        timedOut,
        // The renderer died (out of memory, a crash) or broke the exchange.
        stopped,
    };

    // Opening and one page may each take this much of the renderer's processor time. A starved
    // renderer (a busy machine) is given more wall-clock time, up to backstopFactor times the
    // limit, so that load alone does not end a preview that would have finished.
    static constexpr int openLimitMs = 10000;
    static constexpr int pageLimitMs = 10000;
    static constexpr int backstopFactor = 6;
    static constexpr qint64 memoryLimitBytes = 1024LL * 1024 * 1024;

    // The renderer beside the running program, or the program named by VELLISENT_RENDERER
    // (how the tests put a built or a misbehaving renderer in its place).
    static QString rendererProgram();
    // The card's line for a failure: "This file could not be shown: ...".
    static QString describe(Failure failure);

    explicit PdfRenderClient(const QString& pdfPath, QObject* parent = nullptr);
    ~PdfRenderClient() override;

    bool isOpen() const { return m_open; }
    std::optional<Failure> failure() const { return m_failure; }
    // The pages' sizes in points, once opened (sane: see RenderProtocol::sanePageSize). The
    // first pages are measured at once; a later one until rendered is taken as the last of them.
    const QList<QSizeF>& pageSizes() const { return m_pageSizes; }
    int pageCount() const { return int(m_pageSizes.size()); }
    // The renderer's process id while it runs, else 0.
    qint64 rendererProcessId() const;

    struct Wish
    {
        int page = 0;
        int width = 0;
        bool operator==(const Wish&) const = default;
    };
    // The pages wanted now, most wanted first, each at a width in pixels. Replaces every wish
    // not yet sent; the page being rendered finishes and is still reported.
    void want(const QList<Wish>& wishes);

Q_SIGNALS:
    void opened();
    // A page's size turned out other than assumed (pageSizes() has it now); its picture follows.
    void pageMeasured(int page);
    // image is opaque RGB32 of at most RenderProtocol::maxPagePixels; null when the
    // library could not render this page (the others may still render).
    void pageRendered(int page, int width, const QImage& image);
    void failed(PdfRenderClient::Failure failure);

private:
    void readAnswers();
    bool takeAnswer(RenderFrameReader::Frame frame);
    bool takePage(QByteArray body);
    // Sends a request under a fresh id, the one its answer must carry.
    void ask(RenderProtocol::Tag tag, QByteArrayView body);
    void sendNext();
    void fail(Failure failure);
    // Starts the limit of one exchange (opening or a page) of limitMs processor time.
    void startLimit(int limitMs);
    // The limit's timer fired: a failure once the renderer has used its time or the backstop
    // passed, else the timer again for what is left.
    void checkLimit();

    ConfinedProcess* m_renderer = nullptr;
    RenderFrameReader m_reader;
    quint32 m_lastId = 0;
    // The id of the request being answered; 0 when none is.
    quint32 m_inFlight = 0;
    QTimer m_limit;
    int m_limitMs = 0;
    qint64 m_processorAtStart = 0;
    QElapsedTimer m_sinceStart;
    bool m_open = false;
    std::optional<Failure> m_failure;
    QList<QSizeF> m_pageSizes;
    QList<Wish> m_wishes;
    std::optional<Wish> m_asked;
};
