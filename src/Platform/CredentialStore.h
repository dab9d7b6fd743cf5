#pragma once

#include "Utils/Result.h"

#include <QString>

#include <optional>

// Why the credential store could not answer. `detail` comes from the store's provider and never
// contains the secret.
struct CredentialError
{
    QString detail;

    QString message() const { return detail; }
    bool operator==(const CredentialError&) const = default;
};

// One secret item in the desktop's secure credential store (the AI API key). Calls return
// promptly with an error when no provider answers; they never fall back to plain-text storage.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored secret; no value when the store holds no item, an error when it cannot say.
    virtual Result<std::optional<QString>, CredentialError> read() = 0;
    // Creates or replaces the item.
    virtual Result<void, CredentialError> write(const QString& secret) = 0;
    // Deletes the item; deleting an absent item succeeds.
    virtual Result<void, CredentialError> remove() = 0;
};
