#pragma once

#include "Platform/CredentialStore.h"

#include <QStringList>

// A credential store held in memory that records the operations made on it.
class InMemoryCredentialStore : public CredentialStore
{
public:
    explicit InMemoryCredentialStore(std::optional<QString> secret = std::nullopt)
        : m_secret(std::move(secret))
    { }

    Result<std::optional<QString>, CredentialError> read() override;
    Result<void, CredentialError> write(const QString& secret) override;
    Result<void, CredentialError> remove() override;

    std::optional<QString> secret() const { return m_secret; }
    // "read", "write" and "remove" in call order.
    QStringList operations() const { return m_operations; }

private:
    std::optional<QString> m_secret;
    QStringList m_operations;
};
