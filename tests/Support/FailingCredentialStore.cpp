/*
 * Acts as a credential store that records each call's name under a mutex and fails every write and
 * remove with one fixed error. Reads fail the same way unless set to answer that no item is
 * stored.
 */
#include "Support/FailingCredentialStore.h"

#include <QMutexLocker>

namespace {
const CredentialError kUnavailable { QStringLiteral("The Secret Service is not available.") };
}

Result<std::optional<QString>, CredentialError> FailingCredentialStore::read()
{
    const QMutexLocker locker(&m_mutex);
    m_operations.append(QStringLiteral("read"));
    using R = Result<std::optional<QString>, CredentialError>;
    // The only success this store gives: an empty optional, meaning there is no stored item.
    if (m_reads == Reads::answerNoItem) {
        return R(std::optional<QString>());
    }
    return R::failure(kUnavailable);
}

Result<void, CredentialError> FailingCredentialStore::write(const QString&)
{
    const QMutexLocker locker(&m_mutex);
    m_operations.append(QStringLiteral("write"));
    return Result<void, CredentialError>::failure(kUnavailable);
}

Result<void, CredentialError> FailingCredentialStore::remove()
{
    const QMutexLocker locker(&m_mutex);
    m_operations.append(QStringLiteral("remove"));
    return Result<void, CredentialError>::failure(kUnavailable);
}

QStringList FailingCredentialStore::operations() const
{
    const QMutexLocker locker(&m_mutex);
    // Returns a copy taken under the lock, so a reader on another thread never sees a list that is
    // half appended.
    return m_operations;
}
