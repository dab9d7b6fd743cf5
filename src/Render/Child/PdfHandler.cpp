/*
 * Answers the renderer's two PDF requests over one QPdfDocument kept for the renderer's life. The
 * open request loads it, from the descriptor HandedFile holds when there is one and otherwise from
 * the body read as a UTF-8 path, and answers with the page count and the first pages' point sizes.
 * Each render request then names a page and a pixel width, and gets that page drawn onto white as
 * raw 32-bit rows.
 */
#include "Render/Child/PdfHandler.h"

#include "Render/Child/HandedFile.h"
#include "Render/RenderProtocol.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>

#include <algorithm>
#include <memory>

namespace {

namespace Protocol = RenderProtocol;

// The one document of this renderer; it lives until the renderer ends.
std::unique_ptr<QPdfDocument>& document()
{
    // Empty until the first open; both handlers test it to tell whether the open has come.
    static std::unique_ptr<QPdfDocument> opened;
    return opened;
}

QByteArray refusal(Protocol::Refusal why)
{
    const char reason = char(why);
    return Protocol::frame(Protocol::Tag::failure, QByteArrayView(&reason, 1));
}

} // namespace

QByteArray handlePdfOpen(QByteArrayView body)
{
    if (document() || body.size() > Protocol::maxPathBytes)
        return {};
    // Set before the load, so even a document that is refused uses up the one open.
    document() = std::make_unique<QPdfDocument>();
    QPdfDocument& pdf = *document();
    // The program hands the document over open; its path is only a name here.
    static QFile handed;
    // Left at FileNotFound when the handed descriptor will not open, which is answered as
    // unreadable.
    QPdfDocument::Error loaded = QPdfDocument::Error::FileNotFound;
    if (HandedFile::descriptor() >= 0) {
        if (handed.open(
                HandedFile::descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            pdf.load(&handed);
            // This load takes a device and returns nothing, so its outcome is read from error().
            loaded = pdf.error();
        }
    } else {
        loaded = pdf.load(QString::fromUtf8(body));
    }
    if (loaded != QPdfDocument::Error::None || pdf.pageCount() < 1
        || pdf.pageCount() > Protocol::maxPages)
        return refusal(Protocol::Refusal::unreadable);
    // e.g. a 3-page document under a larger sizesUpFront sends 3, 3 and three width-height pairs;
    // the second number tells the reader how many pairs follow.
    const int sized = std::min(pdf.pageCount(), Protocol::sizesUpFront);
    QByteArray answer;
    answer.reserve(8 + 8 * qsizetype(sized));
    Protocol::appendNumber(answer, quint32(pdf.pageCount()));
    Protocol::appendNumber(answer, quint32(sized));
    for (int page = 0; page < sized; ++page) {
        const QSizeF size = pdf.pagePointSize(page);
        Protocol::appendReal(answer, float(size.width()));
        Protocol::appendReal(answer, float(size.height()));
    }
    return Protocol::frame(Protocol::Tag::document, answer);
}

QByteArray handlePdfRender(QByteArrayView body)
{
    if (!document())
        return {};
    QPdfDocument& pdf = *document();
    if (body.size() != 8)
        return refusal(Protocol::Refusal::pageNotRendered);
    const quint32 page = Protocol::numberAt(body, 0);
    const quint32 width = Protocol::numberAt(body, 4);
    if (page >= quint32(pdf.pageCount()) || width < 1 || width > quint32(Protocol::maxPageSide))
        return refusal(Protocol::Refusal::pageNotRendered);
    const QSizeF points = pdf.pagePointSize(int(page));
    const QSize size = Protocol::renderedSize(points, int(width));
    const QImage drawn = pdf.render(int(page), size);
    if (drawn.isNull())
        return refusal(Protocol::Refusal::pageNotRendered);
    // The library leaves the paper transparent; an opaque page is also the quicker to paint.
    QImage sheet(size, QImage::Format_RGB32);
    // A failed allocation gives a null image, not an exception.
    if (sheet.isNull())
        return refusal(Protocol::Refusal::pageNotRendered);
    sheet.fill(Qt::white);
    {
        QPainter painter(&sheet);
        painter.drawImage(QRect(QPoint(), size), drawn);
    }
    QByteArray out;
    const qsizetype row = qsizetype(size.width()) * 4;
    // pageFrameHead counts the frame header too, so that header is taken off; the body is the
    // fields below plus every row, e.g. 3200 bytes a row for a width of 800.
    const qsizetype bodySize = Protocol::pageFrameHead - Protocol::headerSize + row * size.height();
    out.reserve(Protocol::headerSize + bodySize);
    Protocol::appendHead(out, Protocol::Tag::page, bodySize);
    Protocol::appendNumber(out, page);
    Protocol::appendNumber(out, quint32(size.width()));
    Protocol::appendNumber(out, quint32(size.height()));
    Protocol::appendReal(out, float(points.width()));
    Protocol::appendReal(out, float(points.height()));
    for (int y = 0; y < size.height(); ++y)
        out.append(reinterpret_cast<const char*>(sheet.constScanLine(y)), row);
    return out;
}
