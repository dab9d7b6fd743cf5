#include "Platform/SecretServiceCredentialStore.h"

#include <libsecret/secret.h>

namespace {

const SecretSchema* credentialSchema()
{
    static const SecretSchema schema = {
        "org.vellisent.Credential",
        SECRET_SCHEMA_NONE,
        {
            { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
            { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
        },
    };
    return &schema;
}

// Takes ownership of a GError and turns it into our error value.
CredentialError takeError(GError* error, const char* fallback)
{
    CredentialError result { QString::fromUtf8(
        error && error->message ? error->message : fallback) };
    if (error) {
        g_error_free(error);
    }
    return result;
}

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString account, QString label)
    : m_account(std::move(account))
    , m_label(std::move(label))
{ }

SecretServiceCredentialStore& SecretServiceCredentialStore::apiKeyStore()
{
    static SecretServiceCredentialStore store(
        QStringLiteral("pro_ai_api_key"), QStringLiteral("Vellisent AI API key"));
    return store;
}

Result<std::optional<QString>, CredentialError> SecretServiceCredentialStore::read()
{
    using R = Result<std::optional<QString>, CredentialError>;
    const QByteArray account = m_account.toUtf8();
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(
        credentialSchema(), nullptr, &error, "account", account.constData(), nullptr);
    if (error) {
        if (secret) {
            secret_password_free(secret);
        }
        return R::failure(takeError(error, "The keyring could not be read."));
    }
    if (!secret) {
        return R(std::optional<QString>());
    }
    const QString value = QString::fromUtf8(secret);
    // Wipes libsecret's copy before it goes back to the heap.
    secret_password_free(secret);
    return R(std::optional<QString>(value));
}

Result<void, CredentialError> SecretServiceCredentialStore::write(const QString& secret)
{
    using R = Result<void, CredentialError>;
    const QByteArray account = m_account.toUtf8();
    const QByteArray label = m_label.toUtf8();
    QByteArray bytes = secret.toUtf8();
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(credentialSchema(),
        SECRET_COLLECTION_DEFAULT, label.constData(), bytes.constData(), nullptr, &error, "account",
        account.constData(), nullptr);
    bytes.fill('\0');
    if (error || !stored) {
        return R::failure(takeError(error, "The keyring refused to store the item."));
    }
    return R::success();
}

Result<void, CredentialError> SecretServiceCredentialStore::remove()
{
    using R = Result<void, CredentialError>;
    const QByteArray account = m_account.toUtf8();
    GError* error = nullptr;
    // Answers false without an error when there was no item, which is what we want.
    secret_password_clear_sync(
        credentialSchema(), nullptr, &error, "account", account.constData(), nullptr);
    if (error) {
        return R::failure(takeError(error, "The keyring could not delete the item."));
    }
    return R::success();
}
