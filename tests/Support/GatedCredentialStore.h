#pragma once

#include "Platform/CredentialStore.h"

#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

// A credential store whose reads wait behind a gate the test opens, as a locked keyring waits
// for the user to answer its unlock prompt; once open, a read answers as the test chose. What
// the store is asked and the test's own notes go into one ordered list, so a test can show what
// happened while the keyring had not answered yet. Safe to call from any thread.
class GatedCredentialStore : public CredentialStore
{
public:
    enum class Answer {
        locked, // the prompt was dismissed: an error, never "no item"
        found, // the item exists and holds `key`
    };

    explicit GatedCredentialStore(Answer answer, QString key = {});

    Result<std::optional<QString>, CredentialError> read() override;
    Result<void, CredentialError> write(const QString& secret) override;
    Result<void, CredentialError> remove() override;
    void cancelPending() override;

    // Lets the waiting read, and every later one, answer.
    void open();
    // A read is waiting at the gate.
    bool isWaiting() const;

    // Adds the test's own event to the list.
    void note(const QString& event);
    // "keyring asked", "keyring answered", "keyring write", "keyring remove" and the notes, in
    // the order they happened.
    QStringList events() const;

private:
    const Answer m_answer;
    const QString m_key;
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_open = false;
    bool m_waiting = false;
    int m_cancellations = 0;
    QStringList m_events;
};
