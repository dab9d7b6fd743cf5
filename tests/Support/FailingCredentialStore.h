#pragma once

#include "Platform/CredentialStore.h"

#include <QStringList>

// A credential store whose provider is unavailable: writes and deletes always fail, and reads
// fail too unless the test says they answer "no item" (a keyring that can be searched but not
// written, such as a locked collection without a prompter).
class FailingCredentialStore : public CredentialStore
{
public:
    enum class Reads { fail, answerNoItem };

    explicit FailingCredentialStore(Reads reads = Reads::fail)
        : m_reads(reads)
    { }

    Result<std::optional<QString>, CredentialError> read() override;
    Result<void, CredentialError> write(const QString& secret) override;
    Result<void, CredentialError> remove() override;

    // "read", "write" and "remove" in call order.
    QStringList operations() const { return m_operations; }

private:
    Reads m_reads;
    QStringList m_operations;
};
