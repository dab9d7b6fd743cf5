/*
 * Tests the background writer that runs posted jobs against a repository on a thread of its own
 * and hands each job's returned continuation back to the GUI thread. The tests pump the event loop
 * with runUntil until the writer's idle signal fires, then check the order of the continuations,
 * the thread each ran on and the thread that released the last copy of their captures. Other tests
 * destroy a writer that still has jobs posted, and let the thread end between jobs with a short
 * idle time, counting the process's threads through ProcessThreads. A job posted after finish is
 * also checked.
 */
#include "Data/Database/ClipHistoryWriter.h"

#include "Data/Database/ClipRepository.h"
#include "Support/ProcessThreads.h"
#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Notes the thread it was destroyed on, as the last copy of a long text would be freed there.
struct ThreadWitness
{
    // Holds a reference rather than a copy, so the test's atomic sees the write; that atomic must
    // outlive every witness.
    explicit ThreadWitness(std::atomic<QThread*>& destroyedOn)
        : destroyedOn(destroyedOn)
    { }
    // Written on whichever thread drops the last shared pointer and read on the GUI thread, hence
    // the atomic target.
    ~ThreadWitness() { destroyedOn = QThread::currentThread(); }
    std::atomic<QThread*>& destroyedOn;
};

// Builds a job that inserts clip i; for i = 2 the id and hash are "clip-2", the time is 2 and the
// text "text 2". Its continuation only sets the flag, which is captured by reference and so must
// outlive the continuation's delivery.
ClipHistoryWriter::Job insertion(int i, bool& continued)
{
    return [&continued, i](ClipRepository& history) {
        ClipItem clip;
        clip.id = QStringLiteral("clip-%1").arg(i);
        clip.createdAt = i;
        clip.type = ClipType::text;
        clip.plainText = QStringLiteral("text %1").arg(i);
        clip.contentHash = clip.id;
        EXPECT_TRUE(history.insert(clip).ok());
        return ClipHistoryWriter::Continuation([&continued] { continued = true; });
    };
}

// Fetch lists newest first, so prepending turns the result into creation order, with clip-0 before
// clip-1; the limit of 100 covers every clip these tests insert.
QStringList storedIds(ClipRepository& repository)
{
    QStringList ids;
    for (const ClipItem& clip : repository.fetch(QString(), ClipFilter::all, 100).value()) {
        ids.prepend(clip.id);
    }
    return ids;
}

} // namespace

// With no idle time the thread ends whenever its queue is empty, between the jobs and before
// a continuation comes back to be freed, and starts again for each.
class ClipHistoryWriterIdleTest : public ::testing::TestWithParam<std::chrono::milliseconds>
{
};

// Each test in the suite runs twice: once with the default idle expiry and once with none.
INSTANTIATE_TEST_SUITE_P(
    ClipHistoryWriterTest, ClipHistoryWriterIdleTest, ::testing::Values(IdleThreads::expiry, 0ms));

TEST_P(ClipHistoryWriterIdleTest, ContinuationsRunInOrderOnTheGuiThreadAndAreFreedOffIt)
{
    QTemporaryDir dir;
    ClipRepository repository(dir.filePath(QStringLiteral("clips.sqlite")));
    // The writer works on its own connection from openSibling, so the repository here can read
    // what it wrote.
    ClipHistoryWriter writer(repository.openSibling(), GetParam());

    std::vector<int> ran;
    std::vector<QThread*> ranOn;
    std::atomic<QThread*> freedOn = nullptr;
    bool idle = false;
    QObject::connect(&writer, &ClipHistoryWriter::idle, [&] { idle = true; });
    for (int i = 0; i < 3; ++i) {
        auto witness = std::make_shared<ThreadWitness>(freedOn);
        // Mutable so the witness can be moved out of the job's capture; the job then returns
        // without owning it, and the continuation is left as the sole owner.
        writer.post([&, i, witness](ClipRepository&) mutable {
            // The job lets go of its copy; the continuation holds the last one.
            return ClipHistoryWriter::Continuation([&, i, kept = std::move(witness)] {
                ran.push_back(i);
                ranOn.push_back(QThread::currentThread());
            });
        });
    }
    // Posting only queues the jobs, so right afterwards all three still count as pending.
    EXPECT_EQ(writer.pending(), 3);
    // Continuations and the idle signal arrive through the event loop, which runUntil keeps
    // pumping until the flag is set or the bound passes.
    ASSERT_TRUE(runUntil([&] { return idle; }, 10000));
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2 }));
    for (QThread* thread : ranOn) {
        EXPECT_EQ(thread, QThread::currentThread());
    }
    EXPECT_EQ(writer.pending(), 0);
    // The continuation's closure may be released after idle is emitted, so its destruction is
    // waited for on its own.
    ASSERT_TRUE(runUntil([&] { return freedOn.load() != nullptr; }, 10000));
    EXPECT_NE(freedOn.load(), QThread::currentThread()) << "freed on the GUI thread";
}

TEST(ClipHistoryWriterTest, JobsPostedBeforeTheWriterGoesStillRunButNoContinuationDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clips.sqlite"));
    ClipRepository repository(path);
    bool continued = false;
    {
        // Destroyed at the end of this scope with five jobs still posted.
        ClipHistoryWriter writer(repository.openSibling());
        for (int i = 0; i < 5; ++i) {
            writer.post(insertion(i, continued));
        }
    }
    // Gives any continuation queued for the GUI thread a chance to run, so the false flag below
    // means none was delivered, while the five rows show that every job still wrote.
    QCoreApplication::processEvents();
    EXPECT_FALSE(continued);
    const auto rows = repository.fetch(QString(), ClipFilter::all, 10);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value().size(), 5);
}

TEST(ClipHistoryWriterTest, AnIdleWriterEndsItsThreadTheNextJobStartsOneAndFinishStartsNone)
{
    QTemporaryDir dir;
    ClipRepository repository(dir.filePath(QStringLiteral("clips.sqlite")));
    const int threads = ProcessThreads::count();
    // A 50 ms idle time, short enough that the thread ends between the rounds below.
    ClipHistoryWriter writer(repository.openSibling(), 50ms);
    // No thread exists until a job is posted.
    EXPECT_EQ(ProcessThreads::count(), threads) << "a thread before the first job";
    bool idle = false;
    QObject::connect(&writer, &ClipHistoryWriter::idle, [&] { idle = true; });

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        bool continued = false;
        // Reset each round so the wait below is for this job's idle signal, not the previous
        // one's.
        idle = false;
        writer.post(insertion(i, continued));
        ASSERT_TRUE(runUntil([&] { return idle; }, 10000));
        EXPECT_TRUE(continued);
        // Back to the starting count means the idle thread has ended, so the next round's job must
        // start a new one.
        EXPECT_TRUE(runUntil([&] { return ProcessThreads::count() == threads; }, 10000))
            << "the writer's thread stayed";
    }
    EXPECT_EQ(storedIds(repository), (QStringList { "clip-0", "clip-1" }));

    // At quit with the thread gone: nothing to wait for, and a job posted afterwards neither
    // runs nor brings a thread back.
    writer.finish();
    bool continued = false;
    // Posted after finish: the thread count and the stored ids below stay as they were, so this
    // job never runs.
    writer.post(insertion(2, continued));
    EXPECT_EQ(ProcessThreads::count(), threads);
    EXPECT_EQ(storedIds(repository), (QStringList { "clip-0", "clip-1" }));
}
