#pragma once

#include "Platform/CredentialStore.h"

#include <QMutex>
#include <QStringList>

// A credential store held in memory that records the operations made on it. Settings stores
// call it from their keyring threads, and a test may hand one to several stores at once, so
// every call takes the lock.
class InMemoryCredentialStore : public CredentialStore
{
public:
    explicit InMemoryCredentialStore(std::optional<QString> secret = std::nullopt)
        : m_secret(std::move(secret))
    { }

    Result<std::optional<QString>, CredentialError> read() override;
    Result<void, CredentialError> write(const QString& secret) override;
    Result<void, CredentialError> remove() override;

    std::optional<QString> secret() const;
    // "read", "write" and "remove" in call order.
    QStringList operations() const;

private:
    mutable QMutex m_mutex;
    std::optional<QString> m_secret;
    QStringList m_operations;
};
