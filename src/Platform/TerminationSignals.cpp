/*
 * Carries SIGTERM, SIGINT and SIGHUP to the GUI thread through a socket pair kept at file scope.
 * handle writes the signal number as one byte to one end. A QSocketNotifier on the other end calls
 * readPending, which emits terminationRequested for each byte. The constructor makes the sockets
 * before installing the handlers, and the destructor restores the defaults before closing the
 * sockets.
 */
#include "Platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

// [0] is written by the handler, [1] read on the GUI thread.
int g_sockets[2] = { -1, -1 };

void handle(int signalNumber)
{
    // write may change errno, and the interrupted code may be reading it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full socket means a quit is already on its way.
    [[maybe_unused]] const ssize_t written = ::write(g_sockets[0], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent)
    : QObject(parent)
{
    // Non-blocking, so the handler never stalls on a full socket. On failure no handler is
    // installed and isWatching stays false.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_sockets) != 0) {
        g_sockets[0] = g_sockets[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readPending);

    struct sigaction action = {};
    action.sa_handler = handle;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals()
{
    // The constructor failed and installed nothing, so there is nothing to undo.
    if (!m_notifier) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : kSignals) {
        ::sigaction(signalNumber, &action, nullptr);
    }
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_sockets[0]);
    ::close(g_sockets[1]);
    g_sockets[0] = g_sockets[1] = -1;
}

void TerminationSignals::readPending()
{
    unsigned char byte = 0;
    // Drains every pending byte until the non-blocking read finds none, so three quick signals
    // give three emissions.
    while (::read(g_sockets[1], &byte, 1) == 1) {
        Q_EMIT terminationRequested(byte);
    }
}
