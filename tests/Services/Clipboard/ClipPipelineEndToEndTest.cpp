// The pipeline as the running program drives it: the real monitor polling the X server's
// clipboard, other X clients copying, a SQLite file, the vocabulary file and the real actions.

#include "Platform/X11Clipboard.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipActionDispatcher.h"
#include "Services/Clipboard/ClipboardMonitorTestSupport.h"

#include <QSignalSpy>

namespace {

using namespace monitortest;

class ClipPipelineEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(harness.dir.isValid());
        monitor = &harness.create(clipboard, activeWindow, keystrokes);
        monitor->start();
    }

    void enableOnly(BuiltInClipPlugin plugin)
    {
        QList<ClipPipelineStageConfiguration> stages = defaultPostCaptureStages();
        for (auto& stage : stages) {
            stage.enabled = stage.pluginID == builtInPluginID(plugin);
        }
        harness.settings.setPostCapturePipelineStages(stages);
    }

    QList<ClipItem> derivedClips() const
    {
        QList<ClipItem> derived;
        for (const ClipItem& clip : harness.rows()) {
            if (clip.origin == ClipOrigin::proDerived) {
                derived.append(clip);
            }
        }
        return derived;
    }

    MonitorHarness harness;
    X11Clipboard clipboard;
    NoActiveWindow activeWindow;
    CountingKeystrokes keystrokes;
    ClipboardMonitorService* monitor = nullptr;
};

TEST_F(ClipPipelineEndToEndTest, ACopiedWordGoesToTheVocabularyWithoutADerivedClip)
{
    enableOnly(BuiltInClipPlugin::addToVocabulary);
    QSignalSpy finished(&monitor->actionDispatcher(), &ClipActionDispatcher::runFinished);

    harness.copyTextExternally(clipboard, "Serendipity");
    ASSERT_TRUE(harness.waitForRows(1, 10000));
    ASSERT_TRUE(finished.wait(10000) || finished.count() == 1);

    const QList<VocabularyItem> words = harness.vocabulary.allItems();
    ASSERT_EQ(words.size(), 1);
    EXPECT_TRUE(derivedClips().isEmpty());
    EXPECT_EQ(monitor->bannerMessage(), QString("Post-copy pipeline complete."));
    EXPECT_EQ(
        finished.first().first().value<ClipPipelineTrigger>(), ClipPipelineTrigger::postCapture);
}

TEST_F(ClipPipelineEndToEndTest, ACopiedResultIsNeverCapturedBack)
{
    harness.copyTextExternally(clipboard, "Bonjour");
    ASSERT_TRUE(harness.waitForRows(1, 10000));
    const ClipItem source = harness.rows().first();

    monitor->publishSystemTranslation("Hello", source);
    monitor->copyProResultToPasteboard(source);
    EXPECT_EQ(monitor->bannerMessage(), QString("Result copied and saved."));
    ASSERT_EQ(clipboardData("text/plain").output, QByteArray("Hello"));

    // Several polls later: the original and the saved result, nothing captured from our write.
    QTest::qWait(kSeveralPollsMs);
    const QList<ClipItem> rows = harness.rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].origin, ClipOrigin::proDerived);
    EXPECT_EQ(rows[0].derivedFromClipID, source.id);
    EXPECT_EQ(rows[1].id, source.id);

    // Another program copying the same text afterwards is a capture of its own.
    harness.copyTextExternally(clipboard, "Hello");
    EXPECT_TRUE(harness.waitForRows(3, 10000));
}

} // namespace
