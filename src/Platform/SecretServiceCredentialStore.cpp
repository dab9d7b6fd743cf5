/*
 * Reads, stores and deletes one secret in the desktop Secret Service through libsecret's blocking
 * calls, finding the item by a schema whose only attribute is "account". Every public call first
 * checks hasSessionBus and then gets a fresh GCancellable from beginCall. That cancellable is kept
 * in a mutex-guarded set, so cancelPending on another thread can cut the wait short, and endCall
 * releases it. read opens a service with its collections loaded and searches for the item. It
 * prefers an unlocked match, asks to unlock a locked one, then loads its text. takeError turns
 * each GError into a CredentialError and frees it.
 */
#include "Platform/SecretServiceCredentialStore.h"

#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <functional>
#include <libsecret/secret.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The schema is a function-local static, so the pointer handed to libsecret stays valid for the
// whole run; the attribute list ends with the entry whose name is nullptr.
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
    // Falls back to the given text when there is no GError or it has no message, as when a store
    // answers false without setting an error.
    CredentialError result { QString::fromUtf8(
        error && error->message ? error->message : fallback) };
    if (error) {
        g_error_free(error);
    }
    return result;
}

struct GObjectUnref
{
    void operator()(gpointer object) const { g_object_unref(object); }
};
// Drops one GObject reference when the pointer goes out of scope.
template<typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct ItemListFree
{
    // Frees the list and drops one reference to each item in it, as the search hands them out.
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

bool anyCollectionLocked(SecretService* service)
{
    bool locked = false;
    GList* collections = secret_service_get_collections(service);
    for (GList* entry = collections; entry; entry = entry->next) {
        // Once one collection is found locked, the short-circuit skips asking the rest, but the
        // loop still walks to the end and the whole list is freed.
        locked = locked || secret_collection_get_locked(SECRET_COLLECTION(entry->data));
    }
    g_list_free_full(collections, g_object_unref);
    return locked;
}

const char* const kNoSessionBus
    = "There is no D-Bus session bus, so the system keyring cannot be reached.";

} // namespace

SecretServiceCredentialStore::SecretServiceCredentialStore(QString account, QString label)
    : m_account(std::move(account))
    , m_label(std::move(label))
{ }

// Built on first use and shared by every caller, so cancelPending on it reaches calls started from
// any thread.
SecretServiceCredentialStore& SecretServiceCredentialStore::apiKeyStore()
{
    static SecretServiceCredentialStore store(
        QStringLiteral("pro_ai_api_key"), QStringLiteral("Vellisent AI API key"));
    return store;
}

bool SecretServiceCredentialStore::hasSessionBus()
{
    // GLib falls back to "autolaunch:", which starts a private bus with a keyring daemon on it
    // that nobody ends; an address that asks for that counts as no bus.
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // A set address decides on its own: for example "autolaunch:" gives false, any other value
    // gives true without checking that the bus answers.
    if (!address.isEmpty()) {
        return !address.contains(QLatin1String("autolaunch:"));
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Without a usable absolute runtime folder there is no per-user socket to look for.
    if (runtime.isEmpty() || QDir::isRelativePath(runtime)) {
        return false;
    }
    struct stat info;
    const QByteArray socket = QFile::encodeName(runtime + QStringLiteral("/bus"));
    // The bus counts only when the path exists and is a socket, not a plain file.
    return ::stat(socket.constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

GCancellable* SecretServiceCredentialStore::beginCall()
{
    GCancellable* cancellable = g_cancellable_new();
    const QMutexLocker locker(&m_mutex);
    m_calls.insert(cancellable);
    return cancellable;
}

void SecretServiceCredentialStore::endCall(GCancellable* cancellable)
{
    {
        const QMutexLocker locker(&m_mutex);
        // The cancellable leaves the set under the lock before its reference is dropped, so
        // cancelPending never cancels a freed object.
        m_calls.erase(cancellable);
    }
    g_object_unref(cancellable);
}

void SecretServiceCredentialStore::cancelPending()
{
    const QMutexLocker locker(&m_mutex);
    // The lock is held while cancelling, so endCall cannot free one of these objects in the
    // meantime.
    for (GCancellable* cancellable : m_calls) {
        g_cancellable_cancel(cancellable);
    }
}

Result<std::optional<QString>, CredentialError> SecretServiceCredentialStore::read()
{
    using R = Result<std::optional<QString>, CredentialError>;
    if (!hasSessionBus()) {
        return R::failure({ QString::fromUtf8(kNoSessionBus) });
    }
    GCancellable* cancellable = beginCall();
    // The custom deleter runs endCall on every return below, early failures included.
    const std::unique_ptr<GCancellable, std::function<void(GCancellable*)>> call(
        cancellable, [this](GCancellable* c) { endCall(c); });

    GError* error = nullptr;
    // The collections are loaded here so that anyCollectionLocked can inspect them when the search
    // comes back empty.
    const GObjectPtr<SecretService> service(secret_service_get_sync(
        SecretServiceFlags(SECRET_SERVICE_OPEN_SESSION | SECRET_SERVICE_LOAD_COLLECTIONS),
        cancellable, &error));
    if (!service) {
        return R::failure(takeError(error, "The keyring could not be reached."));
    }

    const QByteArray account = m_account.toUtf8();
    GHashTable* attributes
        = secret_attributes_build(credentialSchema(), "account", account.constData(), nullptr);
    // Without the unlock flag the search also answers items in locked collections, as locked
    // items, instead of answering nothing.
    const ItemList items(secret_service_search_sync(
        service.get(), credentialSchema(), attributes, SECRET_SEARCH_ALL, cancellable, &error));
    g_hash_table_unref(attributes);
    // The error is checked before the list, since an empty list comes back both on failure and on
    // no match.
    if (error) {
        return R::failure(takeError(error, "The keyring could not be searched."));
    }
    if (!items) {
        // No match while some collection is locked is reported as an error, because the item may
        // be inside it; otherwise an empty optional means no item.
        if (anyCollectionLocked(service.get())) {
            return R::failure({ QStringLiteral("The system keyring is locked.") });
        }
        return R(std::optional<QString>());
    }

    // The first item is the default; the loop switches to the first unlocked one, so the first
    // item stays only when every match is locked.
    SecretItem* item = SECRET_ITEM(items->data);
    for (GList* entry = items.get(); entry; entry = entry->next) {
        if (!secret_item_get_locked(SECRET_ITEM(entry->data))) {
            item = SECRET_ITEM(entry->data);
            break;
        }
    }
    if (secret_item_get_locked(item)) {
        // The list holds no reference of its own to the item, so only the list cells are freed
        // afterwards.
        GList* wanted = g_list_append(nullptr, item);
        GList* unlocked = nullptr;
        secret_service_unlock_sync(service.get(), wanted, cancellable, &unlocked, &error);
        g_list_free(wanted);
        // A non-empty unlocked list is the only sign that the prompt succeeded; a dismissed prompt
        // leaves it empty without an error.
        const bool isUnlocked = unlocked != nullptr;
        g_list_free_full(unlocked, g_object_unref);
        if (error) {
            return R::failure(takeError(error, "The keyring could not be unlocked."));
        }
        if (!isUnlocked) {
            return R::failure(
                { QStringLiteral("The system keyring stayed locked; it was not unlocked.") });
        }
    }
    if (!secret_item_load_secret_sync(item, cancellable, &error)) {
        return R::failure(takeError(error, "The keyring did not hand out the item."));
    }
    SecretValue* value = secret_item_get_secret(item);
    // The value is null when nothing was loaded, and its text is null when the secret is not text.
    const gchar* text = value ? secret_value_get_text(value) : nullptr;
    if (!text) {
        if (value) {
            secret_value_unref(value);
        }
        return R::failure({ QStringLiteral("The keyring item holds no text.") });
    }
    // The text is copied into the QString before the reference is dropped.
    const QString secret = QString::fromUtf8(text);
    // libsecret wipes its copy when the last reference goes.
    secret_value_unref(value);
    return R(std::optional<QString>(secret));
}

Result<void, CredentialError> SecretServiceCredentialStore::write(const QString& secret)
{
    using R = Result<void, CredentialError>;
    if (!hasSessionBus()) {
        return R::failure({ QString::fromUtf8(kNoSessionBus) });
    }
    GCancellable* cancellable = beginCall();
    const QByteArray account = m_account.toUtf8();
    const QByteArray label = m_label.toUtf8();
    // This copy is not const so that it can be zeroed right after the store call.
    QByteArray bytes = secret.toUtf8();
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(credentialSchema(),
        SECRET_COLLECTION_DEFAULT, label.constData(), bytes.constData(), cancellable, &error,
        "account", account.constData(), nullptr);
    bytes.fill('\0');
    // There is no early return between beginCall and here, so the call is ended by hand.
    endCall(cancellable);
    // A false answer without an error still fails, with the fallback message.
    if (error || !stored) {
        return R::failure(takeError(error, "The keyring refused to store the item."));
    }
    return R::success();
}

Result<void, CredentialError> SecretServiceCredentialStore::remove()
{
    using R = Result<void, CredentialError>;
    if (!hasSessionBus()) {
        return R::failure({ QString::fromUtf8(kNoSessionBus) });
    }
    GCancellable* cancellable = beginCall();
    const QByteArray account = m_account.toUtf8();
    GError* error = nullptr;
    // Answers false without an error when there was no item, which is what we want.
    secret_password_clear_sync(
        credentialSchema(), cancellable, &error, "account", account.constData(), nullptr);
    // The result is ignored: only an error counts as a failure.
    endCall(cancellable);
    if (error) {
        return R::failure(takeError(error, "The keyring could not delete the item."));
    }
    return R::success();
}
