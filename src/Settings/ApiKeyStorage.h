#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <optional>

class CredentialStore;

// Runs the credential store off the GUI thread: a keyring may take its time or wait for the
// user to answer an unlock prompt, and neither may hold up start-up or a keystroke in the key
// field. Calls run one at a time in the order they were asked for, so the newest key is always
// the one stored; saves that have not started yet when a newer one arrives are skipped.
// Results come back on the GUI thread as signals.
class ApiKeyStorage : public QObject
{
    Q_OBJECT

public:
    // What loading found.
    struct Loaded
    {
        enum class Kind {
            found, // the item exists; `key` holds it
            absent, // the store answered and definitely holds no item
            unavailable, // locked, prompt dismissed, no provider: the item may exist
        };
        Kind kind = Kind::unavailable;
        QString key;
        // For `absent` with a legacy key handed in: whether that key is now stored.
        bool legacyMoved = false;
    };

    explicit ApiKeyStorage(CredentialStore& store, QObject* parent = nullptr);
    // Cuts a wait for a prompt short and waits for the call in progress to return.
    ~ApiKeyStorage() override;

    // Reads the item. When the store definitely holds none and `legacyKey` is not empty, that
    // key is written into it in the same turn; nothing is ever replaced or deleted here.
    void load(const QString& legacyKey);
    // Stores the key; an empty key deletes the item.
    void save(const QString& key);

    // Waits until every call asked for so far has run (tests, and the end of the program).
    void waitForDone();

Q_SIGNALS:
    void loaded(const ApiKeyStorage::Loaded& result);
    // After each save that ran: whether the store took it.
    void saved(bool ok);

private:
    void runPendingSave();

    CredentialStore& m_store;
    QThreadPool m_pool;
    QMutex m_mutex;
    std::optional<QString> m_pendingSave;
};
