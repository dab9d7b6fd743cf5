#pragma once

#include <csignal>
#include <sys/resource.h>

// Lowers this process's file-size limit (RLIMIT_FSIZE) while it lives, with SIGXFSZ ignored, so
// that a write reaching the limit fails part-way with EFBIG ("File too large"), as a write on a
// full disk fails, instead of ending the test. The limit is the process's: every thread's writes
// to files meet it. Pipes and sockets (the test's output) do not.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_previous;
        lowered.rlim_cur = bytes;
        m_active = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return m_active; }

private:
    rlimit m_previous {};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_active = false;
};
