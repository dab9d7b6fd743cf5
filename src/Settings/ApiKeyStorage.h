#pragma once

#include "Utils/IdleThreads.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <thread>

class CredentialStore;

// Runs the credential store off the GUI thread: a keyring may take its time or wait for the
// user to answer an unlock prompt, and neither may hold up start-up or a keystroke in the key
// field. Calls run one at a time on a thread of their own, in the order they were asked for, so
// the newest key is always the one stored; saves that have not started yet when a newer one
// arrives are skipped. Results come back on the GUI thread as signals. The key is read at
// start and written when it is edited, so the thread ends after a few seconds without a call
// and starts again with the next.
//
// Quitting never waits on the keyring: destruction drops the calls not yet started and cancels
// the one in progress (an open unlock prompt is dismissed). A cancelled call that has not
// returned a quarter of a second later is left on its thread to end with the process
// (ProcessEnd); the store must then outlive the storage, as the program's own store, a static
// object, does.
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

    explicit ApiKeyStorage(CredentialStore& store,
        std::chrono::milliseconds idleTime = IdleThreads::expiry, QObject* parent = nullptr);
    ~ApiKeyStorage() override;

    // Reads the item. When the store definitely holds none and `legacyKey` is not empty, that
    // key is written into it in the same turn; nothing is ever replaced or deleted here.
    void load(const QString& legacyKey);
    // Stores the key; an empty key deletes the item.
    void save(const QString& key);

    // Waits until every call asked for so far has run (tests).
    void waitForDone();

Q_SIGNALS:
    void loaded(const ApiKeyStorage::Loaded& result);
    // After each save that ran: whether the store took it.
    void saved(bool ok);

private:
    // What this object and its thread share; the thread keeps it when it is left running.
    struct Shared;

    static void run(const std::shared_ptr<Shared>& shared);
    static void runPendingSave(Shared& shared);
    // Under the lock, after a call was queued.
    void startIfEnded();

    std::shared_ptr<Shared> m_shared;
    // Under the lock.
    std::thread m_thread;
};
