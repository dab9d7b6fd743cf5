#pragma once

#include "Platform/CredentialStore.h"

#include <QMutex>
#include <QStringList>

// A credential store whose provider is unavailable: writes and deletes always fail, and reads
// fail too unless the test says they answer "no item" (a keyring that can be searched but not
// written, such as a locked collection without a prompter). Safe to call from any thread.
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
    QStringList operations() const;

private:
    Reads m_reads;
    mutable QMutex m_mutex;
    QStringList m_operations;
};
