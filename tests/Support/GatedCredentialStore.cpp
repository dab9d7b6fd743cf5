/*
 * Every call takes one mutex and adds its step to the event list. read() marks itself waiting and
 * sleeps on the condition until open() sets the gate, cancelPending() bumps the cancellation
 * count, or two minutes pass. The gate stays open once set, so later reads pass straight through.
 * write() and remove() never wait and always fail.
 */
#include "Support/GatedCredentialStore.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

GatedCredentialStore::GatedCredentialStore(Answer answer, QString key)
    : m_answer(answer)
    , m_key(std::move(key))
{ }

Result<std::optional<QString>, CredentialError> GatedCredentialStore::read()
{
    using R = Result<std::optional<QString>, CredentialError>;
    QMutexLocker locker(&m_mutex);
    m_events << QStringLiteral("keyring asked");
    m_waiting = true;
    // Taking the count at entry means only a cancellation made after this read began can end it.
    // Earlier cancellations are already counted and have no effect.
    const int cancellations = m_cancellations;
    // A program that waits on the keyring never lets the test open the gate; the deadline turns
    // that hang into a failing test.
    const QDeadlineTimer deadline(120000);
    while (!m_open && m_cancellations == cancellations && !deadline.hasExpired()) {
        // wait() releases the mutex while it sleeps, so open(), cancelPending(), isWaiting() and
        // note() can run from other threads meanwhile. The loop checks again after each wake
        // because a wake can come without its condition holding.
        m_changed.wait(&m_mutex, deadline);
    }
    m_waiting = false;
    // A cancellation and an expired deadline both end here as an error, never as "no item".
    if (!m_open) {
        m_events << QStringLiteral("keyring gave up");
        return R::failure({ QStringLiteral("The unlock prompt was not answered.") });
    }
    m_events << QStringLiteral("keyring answered");
    if (m_answer == Answer::locked) {
        return R::failure({ QStringLiteral("The unlock prompt was dismissed.") });
    }
    return R(std::optional<QString>(m_key));
}

Result<void, CredentialError> GatedCredentialStore::write(const QString&)
{
    const QMutexLocker locker(&m_mutex);
    m_events << QStringLiteral("keyring write");
    return Result<void, CredentialError>::failure({ QStringLiteral("The keyring is locked.") });
}

Result<void, CredentialError> GatedCredentialStore::remove()
{
    const QMutexLocker locker(&m_mutex);
    m_events << QStringLiteral("keyring remove");
    return Result<void, CredentialError>::failure({ QStringLiteral("The keyring is locked.") });
}

void GatedCredentialStore::cancelPending()
{
    const QMutexLocker locker(&m_mutex);
    ++m_cancellations;
    m_changed.wakeAll();
}

void GatedCredentialStore::open()
{
    const QMutexLocker locker(&m_mutex);
    m_open = true;
    m_changed.wakeAll();
}

bool GatedCredentialStore::isWaiting() const
{
    const QMutexLocker locker(&m_mutex);
    return m_waiting;
}

void GatedCredentialStore::note(const QString& event)
{
    const QMutexLocker locker(&m_mutex);
    m_events << event;
}

QStringList GatedCredentialStore::events() const
{
    const QMutexLocker locker(&m_mutex);
    return m_events;
}
