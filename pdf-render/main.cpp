// vellisent-pdf-render: opens one PDF and renders its pages on request, for the program's
// previews. It runs as a child of the program, which puts it in a process group of its own under
// a memory limit and kills it when a page takes too long, the preview goes away or the program
// quits: a PDF that sends the PDF library into an endless loop or a giant allocation costs this
// process, never the program. The exchange is described in PdfRenderProtocol.h.

#include "Features/Drawer/Preview/PdfRenderProtocol.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

namespace Protocol = PdfRenderProtocol;

// The program stops a slow request long before this; the alarm only ends a renderer whose
// program can no longer do so (it stopped without closing the pipe).
constexpr unsigned kBackstopSeconds = 60;

bool readExactly(int fd, char* into, qsizetype size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        size -= got;
    }
    return true;
}

bool writeAll(int fd, QByteArrayView bytes)
{
    const char* from = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, from, size_t(left));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        from += put;
        left -= put;
    }
    return true;
}

struct Request
{
    Protocol::Tag tag;
    QByteArray body;
};

// The next question, or nothing when the program closed the pipe or sent something malformed.
std::optional<Request> readRequest(int fd)
{
    char header[Protocol::headerSize];
    if (!readExactly(fd, header, sizeof header))
        return std::nullopt;
    const quint32 length = Protocol::numberAt(QByteArrayView(header, sizeof header), 0);
    if (length < 1 || length > 1 + Protocol::maxPathBytes)
        return std::nullopt;
    Request request { Protocol::Tag(quint8(header[Protocol::lengthSize])), {} };
    request.body.resize(length - 1);
    if (!readExactly(fd, request.body.data(), request.body.size()))
        return std::nullopt;
    return request;
}

QByteArray refusal(Protocol::Refusal why)
{
    const char reason = char(why);
    return Protocol::frame(Protocol::Tag::failure, QByteArrayView(&reason, 1));
}

QByteArray open(QPdfDocument& document, const QString& path)
{
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1
        || document.pageCount() > Protocol::maxPages)
        return refusal(Protocol::Refusal::unreadable);
    const int sized = std::min(document.pageCount(), Protocol::sizesUpFront);
    QByteArray body;
    body.reserve(8 + 8 * qsizetype(sized));
    Protocol::appendNumber(body, quint32(document.pageCount()));
    Protocol::appendNumber(body, quint32(sized));
    for (int page = 0; page < sized; ++page) {
        const QSizeF size = document.pagePointSize(page);
        Protocol::appendReal(body, float(size.width()));
        Protocol::appendReal(body, float(size.height()));
    }
    return Protocol::frame(Protocol::Tag::document, body);
}

QByteArray render(QPdfDocument& document, const QByteArray& body)
{
    if (body.size() != 8)
        return refusal(Protocol::Refusal::pageNotRendered);
    const quint32 page = Protocol::numberAt(body, 0);
    const quint32 width = Protocol::numberAt(body, 4);
    if (page >= quint32(document.pageCount()) || width < 1
        || width > quint32(Protocol::maxPageSide))
        return refusal(Protocol::Refusal::pageNotRendered);
    const QSizeF points = document.pagePointSize(int(page));
    const QSize size = Protocol::renderedSize(points, int(width));
    const QImage drawn = document.render(int(page), size);
    if (drawn.isNull())
        return refusal(Protocol::Refusal::pageNotRendered);
    // The library leaves the paper transparent; an opaque page is also the quicker to paint.
    QImage sheet(size, QImage::Format_RGB32);
    if (sheet.isNull())
        return refusal(Protocol::Refusal::pageNotRendered);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.drawImage(QRect(QPoint(), size), drawn);
    }
    QByteArray out;
    const qsizetype row = qsizetype(size.width()) * 4;
    const qsizetype bodySize = Protocol::pageFrameHead - Protocol::lengthSize + row * size.height();
    out.reserve(Protocol::lengthSize + bodySize);
    Protocol::appendNumber(out, quint32(bodySize));
    out.append(char(Protocol::Tag::page));
    Protocol::appendNumber(out, page);
    Protocol::appendNumber(out, quint32(size.width()));
    Protocol::appendNumber(out, quint32(size.height()));
    Protocol::appendReal(out, float(points.width()));
    Protocol::appendReal(out, float(points.height()));
    for (int y = 0; y < size.height(); ++y)
        out.append(reinterpret_cast<const char*>(sheet.constScanLine(y)), row);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    // Frames go out on a copy of standard output; whatever the libraries print lands on standard
    // error instead of in the middle of a page.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    // A page is megabytes; a larger pipe lets the program take it in fewer reads.
    ::fcntl(out, F_SETPIPE_SZ, 1 << 20);

    QCoreApplication application(argc, argv);
    std::unique_ptr<QPdfDocument> document;
    while (const std::optional<Request> request = readRequest(STDIN_FILENO)) {
        ::alarm(kBackstopSeconds);
        QByteArray answer;
        switch (request->tag) {
        case Protocol::Tag::open:
            if (document)
                return 2;
            document = std::make_unique<QPdfDocument>();
            answer = open(*document, QString::fromUtf8(request->body));
            break;
        case Protocol::Tag::render:
            if (!document)
                return 2;
            answer = render(*document, request->body);
            break;
        default:
            return 2;
        }
        if (!writeAll(out, answer))
            return 0;
        ::alarm(0);
    }
    return 0;
}
