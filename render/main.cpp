// vellisent-render: the one place the program's outside data is decoded. It runs as a child of
// the program, in a process group of its own under a memory limit, and answers one request at a
// time (src/Render/RenderProtocol.h; the kinds it knows are in src/Render/Child/RenderDispatch):
// pictures, PDF pages, and whatever else a preview or a capture must decode. The program kills
// it when a request takes too long, the request is no longer wanted or the program quits: an
// input that sends a decoder into an endless loop or a giant allocation costs this process,
// never the program.

#include "Render/Child/HandedFile.h"
#include "Render/Child/RenderDispatch.h"
#include "Render/Child/RenderPipe.h"
#include "Render/Child/VideoPlaybackSession.h"
#include "Render/RenderProtocol.h"

#include <QGuiApplication>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using RenderPipe::readExactly;
using RenderPipe::writeAll;

namespace Protocol = RenderProtocol;

// The program stops a slow request long before this; the alarm only ends a renderer whose
// program can no longer do so (it stopped without closing the pipe).
constexpr unsigned kBackstopSeconds = 60;
// How long without a request makes a burst over.
constexpr int kIdleTrimMs = 1500;

// The first byte of a request, and the file the program handed with it (closed again at the end
// of the request, HandedFile). Any descriptor beyond one is closed at once.
bool readFirstByte(int fd, char* into)
{
    for (;;) {
        iovec part { into, 1 };
        alignas(cmsghdr) char space[CMSG_SPACE(4 * sizeof(int))] {};
        msghdr message {};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == ENOTSOCK)
            return readExactly(fd, into, 1);
        if (got <= 0)
            return false;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
             header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int received = -1;
                std::memcpy(&received, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                if (i == 0)
                    HandedFile::take(received);
                else
                    ::close(received);
            }
        }
        return true;
    }
}

struct Request
{
    Protocol::Tag tag;
    quint32 id;
    QByteArray body;
};

// The next question, or nothing when the program closed the pipe or sent something malformed.
std::optional<Request> readRequest(int fd)
{
    char header[Protocol::headerSize];
    if (!readFirstByte(fd, header) || !readExactly(fd, header + 1, sizeof header - 1))
        return std::nullopt;
    const QByteArrayView head(header, sizeof header);
    const quint32 length = Protocol::numberAt(head, 0);
    constexpr quint32 kHeadAfterLength = Protocol::headerSize - Protocol::lengthSize;
    if (length < kHeadAfterLength || length > kHeadAfterLength + Protocol::maxRequestBody)
        return std::nullopt;
    Request request { Protocol::Tag(quint8(header[Protocol::lengthSize])),
        Protocol::numberAt(head, Protocol::idOffset), {} };
    request.body.resize(length - kHeadAfterLength);
    if (!readExactly(fd, request.body.data(), request.body.size()))
        return std::nullopt;
    return request;
}

// The parent-death signal and the backstop alarm: what this renderer
// started (a converter it supervises) lives in its process group and goes with it.
void endGroup(int)
{
    if (::getpgrp() == ::getpid())
        ::kill(0, SIGKILL);
    ::_exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // A renderer started for one document finds that document's file at descriptor 3.
    if (::fcntl(3, F_GETFD) >= 0) {
        ::fcntl(3, F_SETFD, FD_CLOEXEC);
        HandedFile::keepForLife(3);
    }
    ::signal(SIGTERM, endGroup);
    ::signal(SIGALRM, endGroup);
    // A picture's buffers are tens of megabytes, which malloc would map and unmap afresh for
    // every request, faulting each page in again; kept in the heap, a warm renderer reuses
    // them through a burst (a page of thumbnails), and hands them back once it idles.
    ::mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    // Frames go out on a copy of standard output; whatever the libraries print lands on standard
    // error instead of in the middle of an answer.
    const int out = ::dup(STDOUT_FILENO);
    if (out < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    // A page is megabytes; a larger pipe lets the program take it in fewer reads.
    ::fcntl(out, F_SETPIPE_SZ, 1 << 20);

    // Pictures are painted (SVG text needs fonts), but never shown: no display is ever opened.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication application(argc, argv);
    for (;;) {
        pollfd next { STDIN_FILENO, POLLIN, 0 };
        if (::poll(&next, 1, kIdleTrimMs) == 0)
            ::malloc_trim(0);
        const std::optional<Request> request = readRequest(STDIN_FILENO);
        if (!request)
            break;
        // A playback session keeps the renderer to itself, on the file handed as descriptor 3,
        // for as long as the video plays: no backstop, the program ends it.
        if (request->tag == Protocol::Tag::playback)
            return VideoPlaybackSession::run(request->body, request->id, 3, STDIN_FILENO, out);
        ::alarm(kBackstopSeconds);
        QByteArray answer = RenderDispatch::answer(request->tag, request->body);
        HandedFile::endRequest();
        if (answer.isEmpty())
            return 2;
        Protocol::stampId(answer, request->id);
        if (!writeAll(out, answer))
            return 0;
        ::alarm(0);
    }
    return 0;
}
