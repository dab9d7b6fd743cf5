/*
 * Tests ClipPreviewPane: which buttons, badge, content and busy message it shows for each set of
 * inputs, its picker between the clip and a result, and how Translate runs either the system
 * translator or the AI action. The fixture hands the pane a FakeSystemTranslator, keeps a raw
 * pointer to it, and records every action callback into a Calls value. Tests drive the pane only
 * through setInputs, clicks and the fake's finishLast and failLast, then check the pane's state
 * and the recorded calls.
 */
#include "Features/Drawer/Preview/ClipPreviewPane.h"

#include "Features/Drawer/Preview/ClipContentPreview.h"
#include "Platform/ApertiumSystemTranslator.h"
#include "Support/ClipFixtures.h"
#include "Support/FakeSystemTranslator.h"
#include "Support/RealInput.h"
#include "Support/RunUntil.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Content = ClipPreviewPane::Content;
using DisplayMode = ClipPreviewPane::DisplayMode;

// log keeps the callbacks in call order. result and failure hold the latest of each.
struct Calls
{
    QStringList log;
    std::optional<std::pair<QString, QString>> result; // clip id, text
    std::optional<QString> failure;
};

// Every callback captures calls by reference, so calls must outlive the pane that holds these
// actions.
ClipPreviewPane::Actions recordingActions(Calls& calls)
{
    ClipPreviewPane::Actions actions;
    actions.onPaste = [&](const ClipItem& c) { calls.log << QStringLiteral("paste ") + c.id; };
    actions.onImageOCR = [&](const ClipItem& c) { calls.log << QStringLiteral("ocr ") + c.id; };
    actions.onAITranslate = [&](const ClipItem& c) { calls.log << QStringLiteral("ai ") + c.id; };
    actions.onSystemTranslateResult = [&](const ClipItem& c, const QString& text) {
        calls.log << QStringLiteral("result");
        calls.result = std::pair(c.id, text);
    };
    actions.onSystemTranslateFailure = [&](const QString& message) {
        calls.log << QStringLiteral("failure");
        calls.failure = message;
    };
    actions.onCopyProResult = [&] { calls.log << QStringLiteral("copy"); };
    return actions;
}

// isVisibleTo(&pane) judges visibility within the pane alone. The fixed order of parts makes the
// compared lists order-sensitive.
QStringList shownButtons(const ClipPreviewPane& pane)
{
    QStringList shown;
    const std::pair<QWidget*, const char*> parts[] { { pane.displayModePicker(), "picker" },
        { pane.copyButton(), "copy" }, { pane.translateButton(), "translate" },
        { pane.toTextButton(), "toText" }, { pane.pasteButton(), "paste" } };
    for (const auto& [widget, name] : parts)
        if (widget->isVisibleTo(&pane))
            shown << QString::fromLatin1(name);
    return shown;
}

class ClipPreviewPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The raw pointer is taken before ownership moves to the pane. The pane keeps the fake
        // alive for the tests.
        auto owned = std::make_unique<FakeSystemTranslator>();
        translator = owned.get();
        pane = std::make_unique<ClipPreviewPane>(std::move(owned), recordingActions(calls));
        pane->resize(388, 260);
        pane->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
    }

    // Declared before pane, so it is destroyed after the pane whose callbacks write into it.
    Calls calls;
    FakeSystemTranslator* translator = nullptr;
    std::unique_ptr<ClipPreviewPane> pane;
};

} // namespace

TEST_F(ClipPreviewPaneTest, StatesOverKindResultBusyPluginsAndAI)
{
    const ClipItem text = clipOf(ClipType::text, QStringLiteral("hello"));
    const ClipItem rtf = clipOf(ClipType::rtf, QStringLiteral("rich"));
    const ClipItem html = clipOf(ClipType::html, QStringLiteral("web"));
    const ClipItem pasted = clipOf(ClipType::media, std::nullopt, QStringLiteral("/nowhere.png"));
    const ClipItem imageFile = clipOf(ClipType::media, QStringLiteral("/tmp/photo.png"));
    const ClipItem document = clipOf(ClipType::document, QStringLiteral("/tmp/report.pdf"));
    const ClipItem derived = clipOf(ClipType::rtf, QStringLiteral("x"), {}, ClipOrigin::proDerived);

    struct Case
    {
        const char* name;
        std::optional<ClipItem> clip;
        std::optional<QString> resultTitle;
        std::optional<QString> resultText;
        std::optional<ProBusyKind> busy;
        bool plugins;
        bool ai;
        QStringList buttons;
        std::optional<QString> status;
        Content content;
        QString busyMessage = {};
    };
    const QStringList none;
    // The plugins flag drives both imageOCREnabled and translationEnabled. Notable cases: an empty
    // result text counts as no result, a result shows even with no clip, and busy states keep the
    // buttons on show but disabled.
    const QList<Case> cases {
        { "nothing", std::nullopt, {}, {}, {}, true, false, none, std::nullopt, Content::noClip },
        { "text", text, {}, {}, {}, true, false, { "translate", "paste" }, "Text", Content::clip },
        { "text, plugins off", text, {}, {}, {}, false, false, { "paste" }, "Text", Content::clip },
        { "rtf with AI", rtf, {}, {}, {}, true, true, { "translate", "paste" }, "Rich Text",
            Content::clip },
        { "html", html, {}, {}, {}, true, false, { "translate", "paste" }, "Html", Content::clip },
        { "derived rtf", derived, {}, {}, {}, true, false, { "translate", "paste" },
            "Pro Rich Text", Content::clip },
        { "pasted picture", pasted, {}, {}, {}, true, false, { "toText", "paste" }, "Media",
            Content::clip },
        { "pasted picture, plugins off", pasted, {}, {}, {}, false, false, { "paste" }, "Media",
            Content::clip },
        { "copied picture file", imageFile, {}, {}, {}, true, false, { "paste" }, "Media",
            Content::clip },
        { "document", document, {}, {}, {}, true, false, { "paste" }, "Document", Content::clip },
        { "result", text, "translation", "Hola", {}, true, false, { "picker", "copy" },
            "Translation", Content::result },
        { "result without title", text, {}, "Hola", {}, true, true, { "picker", "copy" },
            "Result Ready", Content::result },
        { "empty result is none", text, "Translation", "", {}, true, false,
            { "translate", "paste" }, "Text", Content::clip },
        { "result without clip", std::nullopt, "Text", "read", {}, true, false,
            { "picker", "copy" }, "Text", Content::result },
        { "busy OCR", pasted, {}, {}, ProBusyKind::imageOCR, true, false, { "toText", "paste" },
            "Media", Content::busy, "Running image OCR..." },
        { "busy AI translation", text, {}, {}, ProBusyKind::aiTranslate, true, true,
            { "translate", "paste" }, "Text", Content::busy, "Translating text with AI..." },
        { "busy over a result", text, "Text", "old", ProBusyKind::aiSummarize, true, false,
            { "picker", "copy" }, "Text", Content::busy, "Summarizing text with AI..." },
        { "busy without clip", std::nullopt, {}, {}, ProBusyKind::screenshotOCR, true, false, none,
            std::nullopt, Content::busy, "Running screenshot OCR..." },
        { "busy vocabulary", document, {}, {}, ProBusyKind::addToVocabulary, false, false,
            { "paste" }, "Document", Content::busy, "Saving to vocabulary..." },
        { "busy rewrite", html, {}, {}, ProBusyKind::aiRewrite, false, true, { "paste" }, "Html",
            Content::busy, "Rewriting text with AI..." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClipPreviewPaneInputs inputs;
        inputs.clip = c.clip;
        inputs.proResultTitle = c.resultTitle;
        inputs.proResultText = c.resultText;
        inputs.proBusyState = c.busy;
        inputs.imageOCREnabled = c.plugins;
        inputs.translationEnabled = c.plugins;
        inputs.useConfiguredAITranslation = c.ai;
        // Clearing first makes each case start from an empty pane rather than from the previous
        // case's display mode.
        pane->setInputs({});
        pane->setInputs(inputs);
        EXPECT_EQ(shownButtons(*pane), c.buttons);
        EXPECT_EQ(pane->statusLabel(), c.status);
        EXPECT_EQ(pane->content(), c.content);
        if (c.content == Content::busy) {
            EXPECT_EQ(pane->busyMessage(), c.busyMessage);
        }
        // Every action button is enabled exactly when nothing is busy.
        for (QPushButton* button : { pane->translateButton(), pane->toTextButton(),
                 pane->pasteButton(), pane->copyButton() })
            EXPECT_EQ(button->isEnabled(), !c.busy) << button->objectName().toStdString();
        if (c.busy == ProBusyKind::imageOCR) {
            EXPECT_EQ(pane->toTextButton()->text(), QStringLiteral("Reading"));
        }
        if (c.busy == ProBusyKind::aiTranslate) {
            EXPECT_EQ(pane->translateButton()->text(), QStringLiteral("Translating"));
        }
    }
}

TEST_F(ClipPreviewPaneTest, DisplayModeFollowsTheClipAndTheResult)
{
    ClipPreviewPaneInputs inputs;
    inputs.clip = clipOf(ClipType::text, QStringLiteral("hello"));
    pane->setInputs(inputs);
    EXPECT_EQ(pane->displayMode(), DisplayMode::original);

    inputs.proResultTitle = QStringLiteral("Translation");
    inputs.proResultText = QStringLiteral("hola");
    pane->setInputs(inputs);
    EXPECT_EQ(pane->displayMode(), DisplayMode::result);
    EXPECT_EQ(pane->content(), Content::result);

    // The picker shows the clip with the clip's own buttons, and the result again with Copy.
    QTest::mouseClick(
        pane->findChild<QPushButton*>(QStringLiteral("ShowOriginalButton")), Qt::LeftButton);
    // The picker shows the clip, and with it the clip's Paste button in place of Copy.
    EXPECT_EQ(pane->content(), Content::clip);
    EXPECT_EQ(shownButtons(*pane), (QStringList { "picker", "paste" }));
    QTest::mouseClick(
        pane->findChild<QPushButton*>(QStringLiteral("ShowResultButton")), Qt::LeftButton);
    EXPECT_EQ(shownButtons(*pane), (QStringList { "picker", "copy" }));
    QTest::mouseClick(pane->copyButton(), Qt::LeftButton);
    // Copy reaches only onCopyProResult; no other callback is logged.
    EXPECT_EQ(calls.log, QStringList { "copy" });

    // Another clip: the result no longer belongs to it and the clip shows.
    inputs.clip = clipOf(ClipType::text, QStringLiteral("other"));
    inputs.proResultTitle.reset();
    inputs.proResultText.reset();
    pane->setInputs(inputs);
    EXPECT_EQ(pane->displayMode(), DisplayMode::original);
    EXPECT_EQ(pane->content(), Content::clip);
}

// After text recognition a real click on the picture's side of the picker shows the picture with
// its own badge and buttons (To Text, Paste), and the result's side brings back "Text" and Copy.
TEST_F(ClipPreviewPaneTest, SwitchingBackToThePictureShowsItsBadgeAndButtons)
{
    ClipPreviewPaneInputs inputs;
    // A media clip with only a payload path, which does not exist, so the badge comes from the
    // clip alone.
    inputs.clip = clipOf(ClipType::media);
    inputs.clip->payloadPath = QStringLiteral("/nonexistent/picture.png");
    inputs.imageOCREnabled = true;
    pane->setInputs(inputs);
    const std::optional<QString> pictureBadge = pane->statusLabel();
    ASSERT_TRUE(pictureBadge.has_value());
    ASSERT_EQ(shownButtons(*pane), (QStringList { "toText", "paste" }));

    inputs.proResultTitle = QStringLiteral("Text");
    inputs.proResultText = QStringLiteral("recognised words");
    pane->setInputs(inputs);
    ASSERT_EQ(pane->statusLabel(), QStringLiteral("Text"));
    // Real input needs an active window, so the test waits for activation when the pane is not yet
    // active.
    ASSERT_TRUE(pane->isActiveWindow() || QTest::qWaitForWindowActive(pane.get()));

    struct Step
    {
        const char* button;
        Content content;
        std::optional<QString> badge;
        QStringList buttons;
    };
    const Step steps[] = {
        { "ShowOriginalButton", Content::clip, pictureBadge, { "picker", "toText", "paste" } },
        { "ShowResultButton", Content::result, QStringLiteral("Text"), { "picker", "copy" } },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        auto* button = pane->findChild<QPushButton*>(QString::fromLatin1(step.button));
        ASSERT_TRUE(button && button->isVisible());
        ASSERT_TRUE(realinput::click(button));
        // A real click arrives through the event queue, so the content is awaited rather than
        // checked at once.
        ASSERT_TRUE(runUntil([&] { return pane->content() == step.content; }, 10000));
        EXPECT_EQ(pane->statusLabel(), step.badge);
        EXPECT_EQ(shownButtons(*pane), step.buttons);
    }
}

TEST_F(ClipPreviewPaneTest, TranslateRunsTheSystemTranslationOrTheAI)
{
    ClipPreviewPaneInputs inputs;
    inputs.clip = clipOf(ClipType::text, QStringLiteral("  Good morning \n"));
    inputs.translationEnabled = true;
    inputs.translationSourceLanguage = TranslationLanguage::english;
    inputs.translationTargetLanguage = TranslationLanguage::spanish;
    pane->setInputs(inputs);

    QTest::mouseClick(pane->translateButton(), Qt::LeftButton);
    ASSERT_EQ(translator->requests.size(), 1);
    // The clip's surrounding white space and line break are trimmed before the request is made.
    EXPECT_EQ(translator->requests[0].text, QStringLiteral("Good morning"));
    EXPECT_EQ(translator->requests[0].sourceTag, QStringLiteral("en"));
    // The chosen languages reach the translator as "en" and "es".
    EXPECT_EQ(translator->requests[0].targetTag, QStringLiteral("es"));
    EXPECT_EQ(pane->content(), Content::busy);
    EXPECT_EQ(pane->busyMessage(), QStringLiteral("Translating with Apertium..."));
    EXPECT_EQ(pane->translateButton()->text(), QStringLiteral("Translating"));
    EXPECT_FALSE(pane->pasteButton()->isEnabled());
    translator->finishLast(QStringLiteral("Buenos días"));
    // The fake delivers its answer synchronously, so the result callback has already run here.
    EXPECT_FALSE(pane->isSystemTranslating());
    ASSERT_TRUE(calls.result);
    EXPECT_EQ(calls.result->first, inputs.clip->id);
    EXPECT_EQ(calls.result->second, QStringLiteral("Buenos días"));

    // The same languages again start a new run; a failure is handed on.
    QTest::mouseClick(pane->translateButton(), Qt::LeftButton);
    EXPECT_EQ(translator->requests.size(), 2);
    translator->failLast(QStringLiteral("broken"));
    EXPECT_EQ(calls.failure, QStringLiteral("broken"));
    EXPECT_FALSE(pane->isBusy());

    // Only white space: refused at once, no run, no busy view.
    inputs.clip = clipOf(ClipType::text, QStringLiteral(" \n\t "));
    pane->setInputs(inputs);
    QTest::mouseClick(pane->translateButton(), Qt::LeftButton);
    EXPECT_EQ(calls.failure, QStringLiteral("Select a text clip to translate."));
    EXPECT_EQ(translator->requests.size(), 2);
    EXPECT_EQ(pane->content(), Content::clip);

    // With AI translation configured the pane only asks for it.
    inputs.useConfiguredAITranslation = true;
    pane->setInputs(inputs);
    QTest::mouseClick(pane->translateButton(), Qt::LeftButton);
    // The last log entry is the AI callback, and the translator got no new request.
    EXPECT_EQ(calls.log.last(), QStringLiteral("ai ") + inputs.clip->id);
    EXPECT_EQ(translator->requests.size(), 2);
}

TEST_F(ClipPreviewPaneTest, ASelectionChangeDuringATranslationDropsItsResult)
{
    ClipPreviewPaneInputs inputs;
    inputs.clip = clipOf(ClipType::text, QStringLiteral("first"));
    inputs.translationEnabled = true;
    pane->setInputs(inputs);
    QTest::mouseClick(pane->translateButton(), Qt::LeftButton);
    // The run is still open because the fake answers only when finishLast or failLast is called.
    ASSERT_TRUE(pane->isSystemTranslating());

    inputs.clip = clipOf(ClipType::text, QStringLiteral("second"));
    pane->setInputs(inputs);
    EXPECT_FALSE(pane->isSystemTranslating());
    EXPECT_TRUE(translator->requests.last().translation.isNull()) << "the run was ended";
    EXPECT_EQ(pane->content(), Content::clip);
    // No result or failure callback follows the cancelled run.
    EXPECT_TRUE(calls.log.isEmpty());
}

TEST(ClipPreviewPaneApertium, TranslatesThroughTheCallbackOrNamesTheMissingPair)
{
    Calls calls;
    ClipPreviewPane pane(std::make_unique<ApertiumSystemTranslator>(), recordingActions(calls));
    ClipPreviewPaneInputs inputs;
    inputs.clip = clipOf(ClipType::text, QStringLiteral("The house is very big."));
    inputs.translationEnabled = true;
    inputs.translationSourceLanguage = TranslationLanguage::english;
    inputs.translationTargetLanguage = TranslationLanguage::spanish;
    pane.setInputs(inputs);
    pane.translate(*inputs.clip);
    EXPECT_EQ(pane.busyMessage(), QStringLiteral("Translating with Apertium..."));
    // Translation runs a real process, so the wait allows up to two minutes. On a failure its
    // message is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.result || calls.failure; }, 120000));
    ASSERT_TRUE(calls.result) << calls.failure.value_or(QString()).toStdString();
    EXPECT_EQ(calls.result->first, inputs.clip->id);
    // Checks for one expected word rather than the whole translation.
    EXPECT_TRUE(calls.result->second.contains(QStringLiteral("casa")))
        << calls.result->second.toStdString();

    inputs.translationTargetLanguage = TranslationLanguage::german;
    pane.setInputs(inputs);
    pane.translate(*inputs.clip);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.failure.has_value(); }, 20000));
    // The failure message must name the language pair, eng-deu, that the request needed.
    EXPECT_TRUE(calls.failure->contains(QStringLiteral("eng-deu"))) << calls.failure->toStdString();
}
