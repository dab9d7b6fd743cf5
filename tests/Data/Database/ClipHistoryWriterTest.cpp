#include "Data/Database/ClipHistoryWriter.h"

#include "Data/Database/ClipRepository.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Notes the thread it was destroyed on, as the last copy of a long text would be freed there.
struct ThreadWitness
{
    explicit ThreadWitness(std::atomic<QThread*>& destroyedOn)
        : destroyedOn(destroyedOn)
    { }
    ~ThreadWitness() { destroyedOn = QThread::currentThread(); }
    std::atomic<QThread*>& destroyedOn;
};

} // namespace

TEST(ClipHistoryWriterTest, ContinuationsRunInOrderOnTheGuiThreadAndAreFreedOffIt)
{
    QTemporaryDir dir;
    ClipRepository repository(dir.filePath(QStringLiteral("clips.sqlite")));
    ClipHistoryWriter writer(repository.openSibling());

    std::vector<int> ran;
    std::vector<QThread*> ranOn;
    std::atomic<QThread*> freedOn = nullptr;
    bool idle = false;
    QObject::connect(&writer, &ClipHistoryWriter::idle, [&] { idle = true; });
    for (int i = 0; i < 3; ++i) {
        auto witness = std::make_shared<ThreadWitness>(freedOn);
        writer.post([&, i, witness](ClipRepository&) mutable {
            // The job lets go of its copy; the continuation holds the last one.
            return ClipHistoryWriter::Continuation([&, i, kept = std::move(witness)] {
                ran.push_back(i);
                ranOn.push_back(QThread::currentThread());
            });
        });
    }
    EXPECT_EQ(writer.pending(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle; }, 10000));
    EXPECT_EQ(ran, (std::vector<int> { 0, 1, 2 }));
    for (QThread* thread : ranOn) {
        EXPECT_EQ(thread, QThread::currentThread());
    }
    EXPECT_EQ(writer.pending(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return freedOn.load() != nullptr; }, 10000));
    EXPECT_NE(freedOn.load(), QThread::currentThread()) << "freed on the GUI thread";
}

TEST(ClipHistoryWriterTest, JobsPostedBeforeTheWriterGoesStillRunButNoContinuationDoes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clips.sqlite"));
    ClipRepository repository(path);
    bool continued = false;
    {
        ClipHistoryWriter writer(repository.openSibling());
        for (int i = 0; i < 5; ++i) {
            writer.post([&continued, i](ClipRepository& history) {
                ClipItem clip;
                clip.id = QStringLiteral("clip-%1").arg(i);
                clip.createdAt = i;
                clip.type = ClipType::text;
                clip.plainText = QStringLiteral("text %1").arg(i);
                clip.contentHash = clip.id;
                EXPECT_TRUE(history.insert(clip).ok());
                return ClipHistoryWriter::Continuation([&continued] { continued = true; });
            });
        }
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(continued);
    const auto rows = repository.fetch(QString(), ClipFilter::all, 10);
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(rows.value().size(), 5);
}
