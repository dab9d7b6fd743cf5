#include "Render/ConfinedRenderer.h"

#include "Support/ProcessTable.h"
#include "Support/RunUntil.h"
#include "Support/SavedEnvironment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

namespace {

namespace Protocol = RenderProtocol;

constexpr qint64 kMiB = 1024 * 1024;

class ConfinedRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("VELLISENT_RENDERER", VELLISENT_TEST_TOOLS_DIR "/renderer-misbehaving");
        renderer().endIdle();
    }

    static ConfinedRenderer& renderer() { return ConfinedRenderer::shared(); }

    static Result<RenderAnswer, RenderError> ask(
        const QByteArray& what, const RenderLimits& limits = RenderLimits())
    {
        return renderer().run(Protocol::Tag::picture, what, limits);
    }

    SavedEnvironment m_saved { "VELLISENT_RENDERER" };
};

TEST_F(ConfinedRendererTest, AWarmRendererAnswersTheNextRequestToo)
{
    const auto first = ask("pid");
    ASSERT_TRUE(first);
    EXPECT_EQ(first.value().tag, Protocol::Tag::pixels);
    const qint64 pid = first.value().body.toLongLong();
    EXPECT_EQ(renderer().idleProcessIds(), QList<qint64> { pid });

    const auto second = ask("pid");
    ASSERT_TRUE(second);
    EXPECT_EQ(second.value().body.toLongLong(), pid) << "a new renderer for every request";

    // A refusal is an answer: the renderer says why and stays in use.
    const auto refused = ask("refuse");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure, RenderFailure::refused);
    EXPECT_EQ(refused.error().code, Protocol::Refusal::unreadable);
    EXPECT_EQ(refused.error().reason, QStringLiteral("Not a picture."));
    EXPECT_EQ(renderer().idleProcessIds(), QList<qint64> { pid });

    // Two busy at once: both answered, and no more than the idle cap kept afterwards.
    std::vector<std::future<Result<RenderAnswer, RenderError>>> answers;
    for (int i = 0; i < 4; ++i)
        answers.push_back(std::async(std::launch::async, [] { return ask("pid"); }));
    for (auto& answer : answers)
        EXPECT_TRUE(answer.get());
    EXPECT_LE(renderer().idleProcessIds().size(), ConfinedRenderer::maxIdle);
}

TEST_F(ConfinedRendererTest, ARendererThatBreaksALimitIsKilledAndNeverUsedAgain)
{
    struct Case
    {
        const char* name;
        QByteArray request;
        RenderLimits limits;
        RenderFailure failure;
    };
    RenderLimits quick;
    quick.wallMs = 400;
    RenderLimits oneCpuSecond;
    oneCpuSecond.wallMs = 60000;
    oneCpuSecond.cpuSeconds = 1;
    RenderLimits smallMemory;
    smallMemory.addressSpaceBytes = 512 * kMiB;
    RenderLimits smallAnswers;
    smallAnswers.maxAnswerBytes = kMiB;
    const QList<Case> cases {
        // Each limit is its own failure: a processor limit met late would be the wall clock's.
        { "never answers", "sleep", quick, RenderFailure::timedOut },
        { "spins past its processor time", "spin", oneCpuSecond, RenderFailure::timedOut },
        { "runs out of memory", "eat", smallMemory, RenderFailure::outOfMemory },
        { "announces an answer of 2 GiB", "flood", smallAnswers, RenderFailure::malformed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The renderer that will misbehave, warm, so its process id is known.
        const auto warm = ask("pid", c.limits);
        ASSERT_TRUE(warm) << int(warm.error().failure);
        const qint64 pid = warm.value().body.toLongLong();

        const auto answer = ask(c.request, c.limits);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error().failure, c.failure);
        EXPECT_FALSE(renderer().idleProcessIds().contains(pid));
        EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(pid); }, 5000))
            << "the renderer lives on";
    }
}

// A stray answer is never taken for the answer to the request in flight: its renderer is ended,
// and the request after it is answered by a fresh renderer.
TEST_F(ConfinedRendererTest, AnAnswerToAnotherRequestIsABreach)
{
    struct Case
    {
        const char* name;
        // Sets the stray answer up: with the one it gives now, or with the next one it gives.
        QByteArray request;
        bool strayNow;
    };
    const QList<Case> cases {
        { "answers under an id it was never given", "wrong-id", true },
        { "answers one request again in front of the next", "twice", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto first = ask(c.request);
        qint64 pid = 0;
        if (c.strayNow) {
            ASSERT_FALSE(first);
            EXPECT_EQ(first.error().failure, RenderFailure::malformed);
            EXPECT_TRUE(renderer().idleProcessIds().isEmpty());
        } else {
            ASSERT_TRUE(first);
            pid = first.value().body.toLongLong();
            ASSERT_EQ(renderer().idleProcessIds(), QList<qint64> { pid });
            // Its second answer to the first request comes first: not this request's answer.
            const auto second = ask("pid");
            ASSERT_FALSE(second) << "took " << second.value().body.constData();
            EXPECT_EQ(second.error().failure, RenderFailure::malformed);
            EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(pid); }, 5000))
                << "the renderer lives on";
        }
        const auto next = ask("pid");
        ASSERT_TRUE(next) << int(next.error().failure);
        EXPECT_EQ(next.value().tag, Protocol::Tag::pixels);
        EXPECT_NE(next.value().body, "stale");
        EXPECT_NE(next.value().body.toLongLong(), pid);
        EXPECT_EQ(renderer().idleProcessIds(), QList<qint64> { next.value().body.toLongLong() });
    }
}

// The thread that starts renderers is there only while one of them lives.
TEST_F(ConfinedRendererTest, AnEmptyPoolHoldsNoLauncherThread)
{
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    const auto warm = ask("pid");
    ASSERT_TRUE(warm);
    const qint64 pid = warm.value().body.toLongLong();
    const auto withRenderer = threads();

    renderer().endIdle();
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(pid); }, 5000));
    EXPECT_TRUE(runUntil([&] { return threads() == withRenderer - 1; }, 5000))
        << threads() << " threads, " << withRenderer << " with a renderer";

    // Started again for the next request, whose renderer it forks and keeps alive.
    const auto again = ask("pid");
    ASSERT_TRUE(again);
    EXPECT_TRUE(ProcessTable::isLiving(again.value().body.toLongLong()));
    EXPECT_EQ(threads(), withRenderer);
}

TEST_F(ConfinedRendererTest, ACancelledRequestReturnsAtOnceAndItsRendererGoes)
{
    const auto warm = ask("pid");
    ASSERT_TRUE(warm);
    const qint64 pid = warm.value().body.toLongLong();

    RenderCancel cancel;
    RenderLimits patient;
    patient.wallMs = 60000;
    auto answer = std::async(std::launch::async,
        [&] { return renderer().run(Protocol::Tag::picture, "sleep", patient, cancel); });
    // Asked: the warm renderer is busy with it.
    ASSERT_TRUE(runUntil([] { return renderer().idleProcessIds().isEmpty(); }, 5000));
    {
        // The preview's context object going away cancels what it asked for.
        auto* context = new QObject;
        cancel.cancelWhenDestroyed(context);
        delete context;
    }
    // Cancelled, not the minute's wall-clock limit.
    const auto result = answer.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, RenderFailure::cancelled);
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(pid); }, 5000));

    // A request cancelled before it starts starts no renderer.
    const auto late = renderer().run(Protocol::Tag::picture, "pid", RenderLimits(), cancel);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().failure, RenderFailure::cancelled);
}

TEST_F(ConfinedRendererTest, AMissingRendererIsSaidSo)
{
    qputenv("VELLISENT_RENDERER", "/nonexistent/vellisent-render");
    const auto answer = ask("pid");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().failure, RenderFailure::rendererMissing);
}

// Last: the pool starts nothing once shut down.
TEST_F(ConfinedRendererTest, ShutDownEndsBusyAndIdleRenderersAndReturnsAtOnce)
{
    // Idle under another memory limit than the busy one, so the busy request starts its own.
    RenderLimits other;
    other.addressSpaceBytes = 768 * kMiB;
    const auto idle = ask("pid", other);
    ASSERT_TRUE(idle);
    const qint64 idlePid = idle.value().body.toLongLong();
    RenderLimits patient;
    patient.wallMs = 60000;
    auto busy = std::async(std::launch::async,
        [&] { return renderer().run(Protocol::Tag::picture, "sleep", patient); });
    ASSERT_TRUE(runUntil([] { return renderer().runningCount() == 2; }, 5000));

    ConfinedRenderer::shutDown();
    // Stopped by the quit, not by the minute's wall-clock limit.
    const auto result = busy.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().failure, RenderFailure::stopped);
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(idlePid); }, 5000));

    const auto after = ask("pid");
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().failure, RenderFailure::stopped);
}

} // namespace
