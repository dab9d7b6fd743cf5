/*
 * Drives one renderer process for one PDF, started in the constructor with the document handed to
 * it as a descriptor. Requests go out one at a time, each framed with a fresh id: first open,
 * whose document answer gives the page count and sizes, then render requests taken from the wish
 * list that want() sets. Every answer must echo the id in flight and pass size checks; anything
 * else, a renderer that stops, or a limit overrun goes through fail(), which kills the renderer
 * and reports once. A single-shot timer watches each request's processor time, with a wall-clock
 * backstop.
 */
#include "Render/PdfRenderClient.h"

#include "Platform/ConfinedProcess.h"
#include "Render/OpenedFile.h"
#include "Render/RenderProtocol.h"
#include "Render/RendererProgram.h"

#include <algorithm>

namespace Protocol = RenderProtocol;

namespace {

// Tells the frame reader the largest body each answer tag may have: a document holds two 32-bit
// counts and two 32-bit reals per page, so at most 8 + 8 * maxPages bytes. Any other tag gets -1.
qint64 longestBody(Protocol::Tag tag)
{
    switch (tag) {
    case Protocol::Tag::document:
        return 8 + 8 * qint64(Protocol::maxPages);
    case Protocol::Tag::page:
        return Protocol::maxPageBody;
    case Protocol::Tag::failure:
        return 1 + Protocol::maxReasonBytes;
    default:
        return -1;
    }
}

} // namespace

QString PdfRenderClient::rendererProgram()
{
    return RendererProgram::path();
}

// stopped falls through to the same wording as the over-limit case.
QString PdfRenderClient::describe(Failure failure)
{
    switch (failure) {
    case Failure::rendererMissing:
        return QStringLiteral("This file could not be shown: the PDF renderer "
                              "(vellisent-render) is not installed beside the program.");
    case Failure::unreadable:
        return QStringLiteral("This file could not be shown: it is damaged or locked.");
    case Failure::timedOut:
        return QStringLiteral("This file could not be shown: it took too long to render.");
    case Failure::stopped:
        break;
    }
    return QStringLiteral("This file could not be shown: it needs more than a preview may use.");
}

// failedToStart may call fail() while start() runs, which is why m_failure is checked before
// anything is written. The OpenedFile is local, so the document stays open only until the
// constructor returns.
PdfRenderClient::PdfRenderClient(const QString& pdfPath, QObject* parent)
    : QObject(parent)
    , m_renderer(new ConfinedProcess(this))
    , m_reader(longestBody)
{
    m_limit.setSingleShot(true);
    connect(&m_limit, &QTimer::timeout, this, &PdfRenderClient::checkLimit);
    connect(m_renderer, &ConfinedProcess::outputReady, this, &PdfRenderClient::readAnswers);
    connect(m_renderer, &ConfinedProcess::failedToStart, this,
        [this] { fail(Failure::rendererMissing); });
    connect(m_renderer, &ConfinedProcess::finished, this, [this] { fail(Failure::stopped); });

    ConfinedProcess::Limits limits;
    // The renderer ends its whole group when the program dies.
    limits.parentDeathSignal = SIGTERM;
    if (!RendererProgram::sanitizedBuild())
        limits.addressSpaceBytes = memoryLimitBytes;
    // The document goes over open, as descriptor 3: the renderer's sandbox refuses its path.
    const OpenedFile document(pdfPath);
    limits.handedDescriptor = document.descriptor();
    m_renderer->start(rendererProgram(), {}, limits);
    const QByteArray path = pdfPath.toUtf8();
    if (m_failure)
        return;
    // A path longer than maxPathBytes is reported as unreadable without asking; fail() kills the
    // renderer already started.
    if (path.size() > Protocol::maxPathBytes) {
        fail(Failure::unreadable);
        return;
    }
    // Written once the child runs; a renderer that never reads it is caught by the limit.
    ask(Protocol::Tag::open, path);
    startLimit(openLimitMs);
}

PdfRenderClient::~PdfRenderClient()
{
    // The ConfinedProcess child kills the renderer's group as it goes.
    m_limit.stop();
}

qint64 PdfRenderClient::rendererProcessId() const
{
    return m_renderer->processId();
}

// Replaces the whole wish list. The page already in flight is removed from it so it is not asked
// twice; sendNext waits until that answer arrives.
void PdfRenderClient::want(const QList<Wish>& wishes)
{
    if (m_failure)
        return;
    m_wishes = wishes;
    if (m_asked)
        m_wishes.removeAll(*m_asked);
    sendNext();
}

// Keeps at most one render in flight, and only once the document is open and nothing has failed.
// The body is page then width as two 32-bit numbers, e.g. page 3 at width 800 gives 8 bytes.
void PdfRenderClient::sendNext()
{
    if (!m_open || m_failure || m_asked || m_wishes.isEmpty())
        return;
    const Wish wish = m_wishes.takeFirst();
    QByteArray body;
    Protocol::appendNumber(body, quint32(wish.page));
    Protocol::appendNumber(body, quint32(wish.width));
    m_asked = wish;
    ask(Protocol::Tag::render, body);
    startLimit(pageLimitMs);
}

void PdfRenderClient::ask(Protocol::Tag tag, QByteArrayView body)
{
    // m_inFlight holds the new id until the matching answer clears it to 0.
    m_inFlight = ++m_lastId;
    m_renderer->write(Protocol::frame(tag, body, m_inFlight));
}

// Reads into the reader's free room and takes every complete frame, until a read returns 0. A
// negative read or bytes the reader refuses are a breach. It stops as soon as an answer fails,
// since fail() has killed the renderer.
void PdfRenderClient::readAnswers()
{
    while (!m_failure) {
        const qint64 got = m_renderer->read(m_reader.room());
        if (got == 0)
            return;
        if (got < 0 || !m_reader.advance(got)) {
            fail(Failure::stopped);
            return;
        }
        while (std::optional<RenderFrameReader::Frame> frame = m_reader.take()) {
            if (!takeAnswer(std::move(*frame)))
                return;
        }
    }
}

bool PdfRenderClient::takeAnswer(RenderFrameReader::Frame frame)
{
    // One answer to the one request in flight: any other is a breach.
    if (m_inFlight == 0 || frame.id != m_inFlight) {
        fail(Failure::stopped);
        return false;
    }
    // Cleared before dispatch, so a second answer with the same id is a breach.
    m_inFlight = 0;
    if (frame.tag == Protocol::Tag::page)
        return takePage(std::move(frame.body));
    const QByteArrayView body = frame.body;
    const Protocol::Tag tag = frame.tag;
    // The first sized of count pages carry measured sizes; e.g. count 10 with sized 2 needs a body
    // of exactly 8 + 16 = 24 bytes.
    if (!m_open && tag == Protocol::Tag::document && body.size() >= 8) {
        const quint32 count = Protocol::numberAt(body, 0);
        const quint32 sized = Protocol::numberAt(body, 4);
        if (count < 1 || count > quint32(Protocol::maxPages) || sized < 1 || sized > count
            || body.size() != 8 + 8 * qsizetype(sized)) {
            fail(Failure::stopped);
            return false;
        }
        m_pageSizes.reserve(count);
        for (quint32 page = 0; page < sized; ++page) {
            const QSizeF points(
                Protocol::realAt(body, 8 + 8 * page), Protocol::realAt(body, 12 + 8 * page));
            m_pageSizes.append(Protocol::sanePageSize(points));
        }
        // Until they are rendered, the pages not measured yet are taken to be as the last one.
        m_pageSizes.resize(count, m_pageSizes.last());
        m_open = true;
        m_limit.stop();
        Q_EMIT opened();
        sendNext();
        return true;
    }
    // A one-byte failure before opening means the renderer could not read the document. After
    // opening, only pageNotRendered for the page in flight is accepted: it is reported as a null
    // image and the next wish is sent.
    if (tag == Protocol::Tag::failure && body.size() == 1) {
        if (!m_open) {
            fail(Failure::unreadable);
            return false;
        }
        if (m_asked && Protocol::Refusal(quint8(body[0])) == Protocol::Refusal::pageNotRendered) {
            const Wish done = *m_asked;
            m_asked.reset();
            m_limit.stop();
            Q_EMIT pageRendered(done.page, done.width, QImage());
            sendNext();
            return true;
        }
    }
    // Any other tag or size, such as a second document answer, is a breach.
    fail(Failure::stopped);
    return false;
}

// The body is page, width and height as 32-bit numbers and the page size in points as two reals,
// then width * height 32-bit pixels; e.g. 100 by 50 needs exactly kHead + 20000 bytes.
bool PdfRenderClient::takePage(QByteArray body)
{
    constexpr qsizetype kHead = Protocol::pageFrameHead - Protocol::headerSize;
    if (body.size() < kHead) {
        fail(Failure::stopped);
        return false;
    }
    const quint32 page = Protocol::numberAt(body, 0);
    const quint32 width = Protocol::numberAt(body, 4);
    const quint32 height = Protocol::numberAt(body, 8);
    const QSizeF points(Protocol::realAt(body, 12), Protocol::realAt(body, 16));
    // Multiplied in 64 bits so two large sides cannot overflow before the comparisons below.
    const qint64 pixels = qint64(width) * height;
    if (!m_open || !m_asked || page != quint32(m_asked->page) || width == 0 || height == 0
        || width > quint32(Protocol::maxPageSide) || height > quint32(Protocol::maxPageSide)
        || pixels > Protocol::maxPagePixels || body.size() != kHead + pixels * 4) {
        fail(Failure::stopped);
        return false;
    }
    const QImage image
        = RenderFrameReader::rgb32Image(std::move(body), kHead, int(width), int(height));
    // A pixel buffer that cannot be wrapped as an image counts as a breach as well.
    if (image.isNull()) {
        fail(Failure::stopped);
        return false;
    }
    const Wish done = *m_asked;
    m_asked.reset();
    m_limit.stop();
    // The measured size replaces the guess copied from the last measured page; pageMeasured fires
    // only when the two differ.
    const QSizeF measured = Protocol::sanePageSize(points);
    if (measured != m_pageSizes[done.page]) {
        m_pageSizes[done.page] = measured;
        Q_EMIT pageMeasured(done.page);
    }
    Q_EMIT pageRendered(done.page, done.width, image);
    sendNext();
    return true;
}

// Only the first failure counts; later calls return at once. It drops all pending work and kills
// the renderer, so a finished signal that the kill may raise finds m_failure already set.
void PdfRenderClient::fail(Failure failure)
{
    if (m_failure)
        return;
    m_failure = failure;
    m_limit.stop();
    m_wishes.clear();
    m_asked.reset();
    m_renderer->kill();
    // Queued: a renderer that cannot start fails inside the constructor, before anyone listens.
    QMetaObject::invokeMethod(
        this, [this, failure] { Q_EMIT failed(failure); }, Qt::QueuedConnection);
}

// Notes the renderer's processor time and the wall clock as the request starts; an unreadable
// processor time (below 0) counts as 0.
void PdfRenderClient::startLimit(int limitMs)
{
    m_limitMs = limitMs;
    m_processorAtStart = std::max<qint64>(0, ConfinedProcess::processorMsOf(rendererProcessId()));
    m_sinceStart.start();
    m_limit.start(limitMs);
}

// Used time is processor time since startLimit, or the whole limit when it cannot be read. The
// backstop allows backstopFactor times the limit in wall time. E.g. a 2000 ms limit with 600 ms
// used rechecks in 1400 ms, clamped to at least 100 ms and at most the backstop left.
void PdfRenderClient::checkLimit()
{
    const qint64 now = ConfinedProcess::processorMsOf(rendererProcessId());
    const qint64 used = now < 0 ? m_limitMs : now - m_processorAtStart;
    const qint64 backstop = qint64(m_limitMs) * backstopFactor - m_sinceStart.elapsed();
    if (used >= m_limitMs || backstop <= 0) {
        fail(Failure::timedOut);
        return;
    }
    m_limit.start(int(std::clamp<qint64>(m_limitMs - used, 100, backstop)));
}
