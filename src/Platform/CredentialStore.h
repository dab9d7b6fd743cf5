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

// One secret item in the desktop's secure credential store (the AI API key). The calls block
// (a provider may ask the user to unlock it first), so they are made off the GUI thread; they
// never fall back to plain-text storage.
class CredentialStore
{
public:
    virtual ~CredentialStore() = default;

    // The stored secret. No value only when the store answered and is known to hold no item:
    // a locked collection, a dismissed unlock prompt or an unreachable provider is an error,
    // never "no item".
    virtual Result<std::optional<QString>, CredentialError> read() = 0;
    // Creates or replaces the item.
    virtual Result<void, CredentialError> write(const QString& secret) = 0;
    // Deletes the item; deleting an absent item succeeds.
    virtual Result<void, CredentialError> remove() = 0;

    // Makes a call that is waiting (for a prompt, say) give up with an error soon; callable
    // from any thread. Calls made afterwards run normally.
    virtual void cancelPending() { }
};
