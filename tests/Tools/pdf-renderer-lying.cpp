// pdf-renderer-lying: stands in for vellisent-render (named by VELLISENT_RENDERER) as a
// renderer taken over by a hostile file would: it opens nothing, answers the open with a
// one-page document, and answers the first render with a page frame that claims almost 2 GiB,
// then waits. The program must refuse the frame without allocating for it.

#include "Render/RenderProtocol.h"

#include <unistd.h>

namespace {

bool readFrame()
{
    char header[RenderProtocol::headerSize];
    if (::read(STDIN_FILENO, header, sizeof header) != sizeof header)
        return false;
    QByteArray body(RenderProtocol::numberAt(QByteArrayView(header, sizeof header), 0) - 1, 0);
    return ::read(STDIN_FILENO, body.data(), size_t(body.size())) == body.size();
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
    if (!readFrame())
        return 1;
    QByteArray document;
    Protocol::appendNumber(document, 1);
    Protocol::appendNumber(document, 1);
    Protocol::appendReal(document, 612);
    Protocol::appendReal(document, 792);
    send(Protocol::frame(Protocol::Tag::document, document));
    if (!readFrame())
        return 1;
    QByteArray page;
    Protocol::appendNumber(page, 0x7ffffff0);
    page.append(char(Protocol::Tag::page));
    send(page);
    for (;;)
        ::pause();
}
