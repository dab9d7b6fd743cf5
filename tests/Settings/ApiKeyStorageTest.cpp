#include "Settings/ApiKeyStorage.h"

#include "Platform/CredentialStore.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// A keyring whose read waits for an unlock prompt that only a cancel made while the call is
// in progress ends, as libsecret does. The job is held at the door until the first cancel, so
// its call begins after a cancel was already made: the moment a quit can miss.
class PromptingCredentialStore : public CredentialStore
{
public:
    Result<std::optional<QString>, CredentialError> read() override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_cancels > 0; });
        const int cancelsBeforeCall = m_cancels;
        m_changed.wait(lock, [&] { return m_cancels > cancelsBeforeCall; });
        return Result<std::optional<QString>, CredentialError>::failure(
            { QStringLiteral("The prompt was dismissed.") });
    }
    Result<void, CredentialError> write(const QString&) override
    {
        return Result<void, CredentialError>::success();
    }
    Result<void, CredentialError> remove() override
    {
        return Result<void, CredentialError>::success();
    }
    void cancelPending() override
    {
        const std::lock_guard lock(m_mutex);
        ++m_cancels;
        m_changed.notify_all();
    }

    void waitUntilReadEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_entered; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    int m_cancels = 0;
};

TEST(ApiKeyStorageTest, QuittingEndsAPromptThatBeganAfterTheFirstCancel)
{
    PromptingCredentialStore store;
    {
        ApiKeyStorage storage(store);
        storage.load(QString());
        store.waitUntilReadEntered();
        // Leaving the scope destroys the storage; it must return.
    }
    SUCCEED();
}

} // namespace
