/*
 * Splits the renderer's byte stream into whole frames. feed() copies each chunk into room() and
 * records it with advance(): first the fixed header, whose length and tag startBody() checks
 * against the per-tag cap before sizing the body, then the body. Finished frames queue in arrival
 * order for take(). A bad length breaks the reader for good, and every later feed() returns false.
 */
#include "Render/RenderFrameReader.h"

#include <algorithm>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace Protocol = RenderProtocol;

namespace {

// A large frame (a picture's pixels, a page) lands in fresh memory: faulting it in page by page
// costs more than the copy itself, so the pages are made huge where the kernel allows and put in
// place in one call.
void prepareForBody(QByteArray& buffer)
{
    // Only bodies of at least four huge pages are worth advising; the huge-page range is the
    // buffer's start rounded up and its end rounded down to 2 MiB.
    constexpr quintptr kHuge = 2 * 1024 * 1024;
    if (buffer.size() < qsizetype(4 * kHuge))
        return;
    const auto from = (reinterpret_cast<quintptr>(buffer.data()) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<quintptr>(buffer.data()) + buffer.size()) & ~(kHuge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    // Populating must start on a page boundary, so the range begins at the page holding the
    // buffer's first byte.
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto start = reinterpret_cast<quintptr>(buffer.data()) & ~quintptr(page - 1);
    ::madvise(reinterpret_cast<void*>(start),
        reinterpret_cast<quintptr>(buffer.data()) + buffer.size() - start, MADV_POPULATE_WRITE);
}

} // namespace

RenderFrameReader::RenderFrameReader(Caps caps)
    : m_caps(std::move(caps))
{ }

std::span<char> RenderFrameReader::room()
{
    if (m_broken)
        return {};
    // Header bytes are filled first; only then does the span point into the sized body.
    if (m_headRead < Protocol::headerSize)
        return { m_head + m_headRead, size_t(Protocol::headerSize - m_headRead) };
    return { m_current.body.data() + m_bodyRead, size_t(m_current.body.size() - m_bodyRead) };
}

bool RenderFrameReader::advance(qsizetype count)
{
    if (m_broken)
        return false;
    if (m_headRead < Protocol::headerSize) {
        m_headRead += count;
        if (m_headRead == Protocol::headerSize)
            startBody();
    } else {
        m_bodyRead += count;
    }
    // A body of zero bytes completes its frame as soon as the header does, because startBody
    // resizes it to nothing.
    if (!m_broken && m_headRead == Protocol::headerSize && m_bodyRead == m_current.body.size()) {
        m_whole.push_back(std::move(m_current));
        m_current = {};
        m_headRead = 0;
        m_bodyRead = 0;
    }
    return !m_broken;
}

void RenderFrameReader::startBody()
{
    const QByteArrayView head(m_head, sizeof m_head);
    const qint64 length = Protocol::numberAt(head, 0);
    m_current.tag = Protocol::Tag(quint8(m_head[Protocol::lengthSize]));
    m_current.id = Protocol::numberAt(head, Protocol::idOffset);
    // The length field counts the header bytes after itself plus the body, so a length shorter
    // than that rest of the header gives a negative size and breaks the reader.
    const qint64 bodySize = length - (Protocol::headerSize - Protocol::lengthSize);
    if (bodySize < 0 || bodySize > m_caps(m_current.tag)) {
        m_broken = true;
        return;
    }
    m_current.body.resize(qsizetype(bodySize));
    prepareForBody(m_current.body);
}

bool RenderFrameReader::feed(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const std::span<char> into = room();
        if (into.empty())
            return false;
        // One chunk may finish a frame and begin the next, so the loop goes on until every byte is
        // placed.
        const qsizetype count = std::min(bytes.size(), qsizetype(into.size()));
        std::memcpy(into.data(), bytes.data(), size_t(count));
        bytes = bytes.sliced(count);
        if (!advance(count))
            return false;
    }
    return !m_broken;
}

std::optional<RenderFrameReader::Frame> RenderFrameReader::take()
{
    if (m_whole.empty())
        return std::nullopt;
    Frame frame = std::move(m_whole.front());
    m_whole.pop_front();
    return frame;
}

QImage RenderFrameReader::rgb32Image(QByteArray body, qsizetype offset, int width, int height)
{
    const qsizetype row = qsizetype(width) * 4;
    // The rows must fill the body exactly: width 2 and height 3 need 2 × 4 × 3 = 24 bytes after
    // offset.
    if (width < 1 || height < 1 || offset < 0 || body.size() - offset != row * height)
        return {};
    auto* held = new QByteArray(std::move(body));
    QImage image(
        reinterpret_cast<uchar*>(held->data()) + offset, width, height, row, QImage::Format_RGB32,
        [](void* info) { delete static_cast<QByteArray*>(info); }, held);
    // The image frees the held buffer when its last copy goes; a null image leaves it to be freed
    // here.
    if (image.isNull())
        delete held;
    return image;
}
