// pdf-renderer-lying: stands in for vellisent-render (named by VELLISENT_RENDERER) as a
// renderer taken over by a hostile file would: it opens nothing, answers the open with a
// one-page document, and answers the first render with a page frame that claims almost 2 GiB,
// then waits. The program must refuse the frame without allocating for it.

#include "Render/RenderProtocol.h"

#include <unistd.h>

namespace {

// The next request's id, or 0 when the program closed the pipe.
quint32 readFrame()
{
    namespace Protocol = RenderProtocol;
    char header[Protocol::headerSize];
    if (::read(STDIN_FILENO, header, sizeof header) != sizeof header)
        return 0;
    const QByteArrayView head(header, sizeof header);
    QByteArray body(Protocol::numberAt(head, 0) - (Protocol::headerSize - Protocol::lengthSize), 0);
    if (::read(STDIN_FILENO, body.data(), size_t(body.size())) != body.size())
        return 0;
    return Protocol::numberAt(head, Protocol::idOffset);
}

void send(const QByteArray& bytes)
{
    if (::write(STDOUT_FILENO, bytes.data(), size_t(bytes.size())) != bytes.size())
        ::_exit(1);
}

} // namespace

int main()
{
    namespace Protocol = RenderProtocol;
    const quint32 open = readFrame();
    if (open == 0)
        return 1;
    QByteArray document;
    Protocol::appendNumber(document, 1);
    Protocol::appendNumber(document, 1);
    Protocol::appendReal(document, 612);
    Protocol::appendReal(document, 792);
    send(Protocol::frame(Protocol::Tag::document, document, open));
    const quint32 render = readFrame();
    if (render == 0)
        return 1;
    QByteArray page;
    Protocol::appendNumber(page, 0x7ffffff0);
    page.append(char(Protocol::Tag::page));
    Protocol::appendNumber(page, render);
    send(page);
    for (;;)
        ::pause();
}
