/*
 * Keeps one optional secret behind a mutex and logs the name of each read, write or remove, so
 * tests can check both the stored value and the order of calls the settings code made.
 */
#include "Support/InMemoryCredentialStore.h"

#include <QMutexLocker>

Result<std::optional<QString>, CredentialError> InMemoryCredentialStore::read()
{
    const QMutexLocker locker(&m_mutex);
    m_operations.append(QStringLiteral("read"));
    // Reading always succeeds here: an absent secret comes back as an empty optional, not as an
    // error.
    return Result<std::optional<QString>, CredentialError>(m_secret);
}

Result<void, CredentialError> InMemoryCredentialStore::write(const QString& secret)
{
    const QMutexLocker locker(&m_mutex);
    m_operations.append(QStringLiteral("write"));
    m_secret = secret;
    return Result<void, CredentialError>::success();
}

Result<void, CredentialError> InMemoryCredentialStore::remove()
{
    const QMutexLocker locker(&m_mutex);
    m_operations.append(QStringLiteral("remove"));
    m_secret.reset();
    return Result<void, CredentialError>::success();
}

std::optional<QString> InMemoryCredentialStore::secret() const
{
    const QMutexLocker locker(&m_mutex);
    return m_secret;
}

QStringList InMemoryCredentialStore::operations() const
{
    const QMutexLocker locker(&m_mutex);
    return m_operations;
}
