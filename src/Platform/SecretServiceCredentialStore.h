#pragma once

#include "Platform/CredentialStore.h"

#include <QMutex>

#include <set>

typedef struct _GCancellable GCancellable;

// The credential item in the freedesktop Secret Service (gnome-keyring, KWallet and the like)
// through libsecret, in the default collection, identified by the schema
// "org.vellisent.Credential" and the attribute "account".
//
// The calls are synchronous D-Bus round trips that may wait for the user to answer an unlock
// prompt; callers run them on a worker thread and can cut a wait short with cancelPending().
// A locked item that stays locked (the prompt was dismissed), or no item found while some
// collection is locked, is reported as an error: the item may well be there.
//
// Without a session bus nothing is called at all: libsecret would otherwise start a bus and a
// keyring daemon of its own that outlive the program.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    // `account` names the item among the program's secrets; `label` is what keyring managers
    // show. Neither ever contains the secret.
    SecretServiceCredentialStore(QString account, QString label);

    // The item that holds the AI API key.
    static SecretServiceCredentialStore& apiKeyStore();

    // Whether a session bus can be reached without starting one: DBUS_SESSION_BUS_ADDRESS, or
    // the per-user bus socket in XDG_RUNTIME_DIR.
    static bool hasSessionBus();

    Result<std::optional<QString>, CredentialError> read() override;
    Result<void, CredentialError> write(const QString& secret) override;
    Result<void, CredentialError> remove() override;
    void cancelPending() override;

private:
    // Each call gets its own cancellable, so cancelling one wait leaves later calls unharmed.
    GCancellable* beginCall();
    void endCall(GCancellable* cancellable);

    QString m_account;
    QString m_label;
    QMutex m_mutex;
    std::set<GCancellable*> m_calls;
};
