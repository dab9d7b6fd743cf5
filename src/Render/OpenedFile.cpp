/*
 * Opens a path read-only and keeps the descriptor only when it names a regular file; the
 * destructor closes it.
 */
#include "Render/OpenedFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

OpenedFile::OpenedFile(const QString& path)
{
    // O_NONBLOCK keeps the open itself from stalling on a FIFO or device; O_CLOEXEC closes the
    // descriptor across any exec.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat info
    {
    };
    // Anything but a regular file is closed at once, leaving m_descriptor at -1.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return;
    }
    // Reads of a regular file never block; the decoder expects ordinary reads.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    m_descriptor = fd;
}

OpenedFile::~OpenedFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
