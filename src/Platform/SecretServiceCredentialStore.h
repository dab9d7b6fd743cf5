#pragma once

#include "Platform/CredentialStore.h"

// The credential item in the freedesktop Secret Service (gnome-keyring, KWallet and the like)
// through libsecret, in the default collection, identified by the schema
// "org.vellisent.Credential" and the attribute "account".
//
// The calls are synchronous D-Bus round trips: a few milliseconds on a local session bus, and
// bounded by D-Bus's reply timeout when the service hangs, so the GUI thread waits at worst
// that long but never forever. Keeping them synchronous also keeps successive writes in order,
// so the newest key is always the one stored.
class SecretServiceCredentialStore : public CredentialStore
{
public:
    // `account` names the item among the program's secrets; `label` is what keyring managers
    // show. Neither ever contains the secret.
    SecretServiceCredentialStore(QString account, QString label);

    // The item that holds the AI API key.
    static SecretServiceCredentialStore& apiKeyStore();

    Result<std::optional<QString>, CredentialError> read() override;
    Result<void, CredentialError> write(const QString& secret) override;
    Result<void, CredentialError> remove() override;

private:
    QString m_account;
    QString m_label;
};
