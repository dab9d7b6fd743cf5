/*
 * Loops raw read and write calls until the whole size has moved, since either may move fewer bytes
 * than asked. A call interrupted by a signal (EINTR) is simply made again; end of file, nothing
 * written or any other error gives false.
 */
#include "Render/Child/RenderPipe.h"

#include <cerrno>
#include <unistd.h>

namespace RenderPipe {

bool readExactly(int fd, char* into, qsizetype size)
{
    while (size > 0) {
        const ssize_t got = ::read(fd, into, size_t(size));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 is end of file: the other side closed before size bytes came.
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

} // namespace RenderPipe
