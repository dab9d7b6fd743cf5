#include "Support/InMemoryCredentialStore.h"

Result<std::optional<QString>, CredentialError> InMemoryCredentialStore::read()
{
    m_operations.append(QStringLiteral("read"));
    return Result<std::optional<QString>, CredentialError>(m_secret);
}

Result<void, CredentialError> InMemoryCredentialStore::write(const QString& secret)
{
    m_operations.append(QStringLiteral("write"));
    m_secret = secret;
    return Result<void, CredentialError>::success();
}

Result<void, CredentialError> InMemoryCredentialStore::remove()
{
    m_operations.append(QStringLiteral("remove"));
    m_secret.reset();
    return Result<void, CredentialError>::success();
}
