#include "Settings/ApiKeyStorage.h"

#include "Platform/CredentialStore.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/ProcessThreads.h"
#include "Support/RunUntil.h"
#include "Utils/ProcessEnd.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// A keyring whose read waits for an unlock prompt. It returns once `cancelsToReturn` cancels
// have come while it waited, as libsecret does for a cancel that reaches its call; with 0 no
// cancel reaches it (a prompt left open) and only release() ends it. Each test's store outlives
// the thread that may be left inside it.
class PromptingCredentialStore : public CredentialStore
{
public:
    explicit PromptingCredentialStore(int cancelsToReturn)
        : m_cancelsToReturn(cancelsToReturn)
    { }

    Result<std::optional<QString>, CredentialError> read() override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_cancels = 0;
        m_changed.notify_all();
        m_changed.wait(lock, [this] {
            return m_released || (m_cancelsToReturn > 0 && m_cancels >= m_cancelsToReturn);
        });
        m_returned = true;
        m_changed.notify_all();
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
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    bool hasReturned()
    {
        const std::lock_guard lock(m_mutex);
        return m_returned;
    }
    bool waitUntilReturned(std::chrono::milliseconds within)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, within, [this] { return m_returned; });
    }

private:
    const int m_cancelsToReturn;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
    bool m_returned = false;
    int m_cancels = 0;
};

// Destroys a storage whose load waits in `store`; whether the load delivered anything is
// counted in `deliveries`. A destruction that waited for the prompt's answer would not return.
void destroyWhileLoading(PromptingCredentialStore& store, int& deliveries)
{
    auto storage = std::make_unique<ApiKeyStorage>(store);
    QObject::connect(storage.get(), &ApiKeyStorage::loaded, [&] { ++deliveries; });
    storage->load(QString());
    store.waitUntilReadEntered();
    storage.reset();
}

// The first cancel misses the call (it began just after it, before its own cancellable was
// there): the quit cancels once more and does not wait for the answer.
TEST(ApiKeyStorageTest, QuittingCancelsAPromptThatBeganAfterTheFirstCancel)
{
    static PromptingCredentialStore store(2);
    int deliveries = 0;
    destroyWhileLoading(store, deliveries);

    EXPECT_TRUE(store.waitUntilReturned(std::chrono::seconds(5))) << "the prompt stayed open";
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 0) << "nothing is delivered to a storage that is gone";
}

// A prompt that no cancel reaches holds its thread, never the quit: the thread is left to end
// with the process, which then skips the static destructors it may still use.
TEST(ApiKeyStorageTest, QuittingLeavesACallThatIgnoresTheCancelToTheProcessEnd)
{
    static PromptingCredentialStore store(0);
    int deliveries = 0;
    destroyWhileLoading(store, deliveries);

    EXPECT_FALSE(store.hasReturned()) << "the quit waited for the prompt's answer";
    EXPECT_TRUE(ProcessEnd::threadsLeftRunning());
    store.release();
    ASSERT_TRUE(store.waitUntilReturned(std::chrono::seconds(5)));
    QCoreApplication::processEvents();
    EXPECT_EQ(deliveries, 0);
}

// Between calls the storage keeps no thread: one ends when idle, and the next call, a save
// or a load, starts another and is answered as before.
TEST(ApiKeyStorageTest, AnIdleStorageKeepsNoThreadAndAnswersTheNextCall)
{
    using namespace std::chrono_literals;
    InMemoryCredentialStore store(QStringLiteral("sk-old"));
    const int threads = ProcessThreads::count();
    ApiKeyStorage storage(store, 50ms);
    EXPECT_EQ(ProcessThreads::count(), threads) << "a thread before the first call";
    std::optional<ApiKeyStorage::Loaded> loaded;
    std::optional<bool> saved;
    QObject::connect(&storage, &ApiKeyStorage::loaded,
        [&](const ApiKeyStorage::Loaded& result) { loaded = result; });
    QObject::connect(&storage, &ApiKeyStorage::saved, [&](bool ok) { saved = ok; });
    const auto threadGone = [&] { return ProcessThreads::count() == threads; };

    storage.load(QString());
    ASSERT_TRUE(runUntil([&] { return loaded.has_value(); }, 10000));
    EXPECT_EQ(loaded->key, QStringLiteral("sk-old"));
    ASSERT_TRUE(runUntil(threadGone, 10000)) << "the keyring thread stayed";

    storage.save(QStringLiteral("sk-new"));
    ASSERT_TRUE(runUntil([&] { return saved.has_value(); }, 10000));
    EXPECT_TRUE(*saved);
    ASSERT_TRUE(runUntil(threadGone, 10000));

    loaded.reset();
    storage.load(QString());
    ASSERT_TRUE(runUntil([&] { return loaded.has_value(); }, 10000));
    EXPECT_EQ(loaded->kind, ApiKeyStorage::Loaded::Kind::found);
    EXPECT_EQ(loaded->key, QStringLiteral("sk-new"));
    EXPECT_EQ(store.operations(), (QStringList { "read", "write", "read" }));
}

} // namespace
