/*
 * Checks OCRService end to end against images drawn by renderedTextPNG. Recognised lines must come
 * back joined by single line feeds, and undecodable bytes or missing language data must fail with
 * fixed descriptions. A shut-down ProActionPool must stop a running recognition, and language
 * identifiers must map to traineddata names through one table. The last test runs ImageOCRAction
 * with its languages read from a settings snapshot. Tests that need Simplified Chinese data or a
 * matching font skip rather than fail when either is absent.
 */
#include "Pro/OCR/OCRService.h"

#include "Pro/OCR/ImageOCRAction.h"
#include "Pro/ProActionPool.h"
#include "Support/ProSettingsFixture.h"
#include "Support/RenderedText.h"

#include <QFontDatabase>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Lets the Chinese check compare characters only, whatever spaces the recogniser puts between
// them.
QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

TEST(OCRServiceTest, RecognisesRenderedLinesJoinedByOneLineFeed)
{
    const OCRService ocr;
    // Each row is one rendered image and the exact text expected back; the blank picture must give
    // an empty string, not a failure.
    const struct
    {
        const char* label;
        QByteArray image;
        QString expected;
    } table[] = {
        { "two English lines",
            renderedTextPNG(
                { QStringLiteral("INVOICE NUMBER 4711"), QStringLiteral("TOTAL AMOUNT DUE") }),
            QStringLiteral("INVOICE NUMBER 4711\nTOTAL AMOUNT DUE") },
        { "dark text on a transparent background",
            renderedTextPNG({ QStringLiteral("HIDDEN IN THE DARK") }, QStringLiteral("DejaVu Sans"),
                Qt::transparent),
            QStringLiteral("HIDDEN IN THE DARK") },
        { "a blank picture", renderedTextPNG({}), QString() },
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.label);
        // Only en-US is requested, so every row is read with the English data.
        const auto text = ocr.recognizeText(row.image, { QStringLiteral("en-US") });
        ASSERT_TRUE(text.ok()) << text.error().description.toStdString();
        EXPECT_EQ(text.value(), row.expected);
    }
}

TEST(OCRServiceTest, RecognisesChineseWithTheSimplifiedChineseData)
{
    const OCRService ocr;
    // Skipping here keeps the test from failing on machines where that data file is not in the
    // default directory.
    if (!QFileInfo::exists(OCRService::defaultTessdataDirectory() + "/chi_sim.traineddata"))
        GTEST_SKIP() << "chi_sim data not installed";
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    if (families.isEmpty())
        GTEST_SKIP() << "no font for Chinese";

    // zh-Hans is listed before en-US; the result is compared only after spaces are removed.
    const auto text = ocr.recognizeText(
        renderedTextPNG({ QStringLiteral("\u4f60\u597d\u4e16\u754c") }, families.first()),
        { QStringLiteral("zh-Hans"), QStringLiteral("en-US") });

    ASSERT_TRUE(text.ok()) << text.error().description.toStdString();
    EXPECT_EQ(withoutSpaces(text.value()), QStringLiteral("\u4f60\u597d\u4e16\u754c"));
}

TEST(OCRServiceTest, UndecodableBytesAndMissingLanguageDataFailWithClearTexts)
{
    const OCRService ocr;
    // A fixed seed gives the same noise bytes on every run, so a failure can be repeated.
    QByteArray noise(256, '\0');
    QRandomGenerator generator(7);
    for (auto& byte : noise)
        byte = char(generator.bounded(256));
    // Random bytes, an empty array and a short text header are all rejected, and each must give
    // the same user-facing description.
    for (const QByteArray& bytes : { noise, QByteArray(), QByteArray("P1\n1 1\n1\n") }) {
        const auto text = ocr.recognizeText(bytes, { QStringLiteral("en-US") });
        ASSERT_FALSE(text.ok());
        EXPECT_EQ(text.error().description,
            QStringLiteral("Brevanta could not read this image. Try copying a PNG, JPG, or "
                           "screenshot image."));
    }

    // Languages without installed data are skipped; with none left the error names a package.
    QTemporaryDir empty;
    // No pool, and an empty temporary folder as the data directory, so no requested language has
    // data installed.
    const OCRService bare(nullptr, empty.path());
    // zh-Hant maps to chi_tra, which has no file here, and xx maps to nothing; with both skipped
    // the description must name the package that would supply chi_tra.
    const auto missing = bare.recognizeText(renderedTextPNG({ QStringLiteral("WORD") }),
        { QStringLiteral("zh-Hant"), QStringLiteral("xx") });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind, ProActionError::Kind::recognizer);
    EXPECT_TRUE(missing.error().description.contains(QStringLiteral("tesseract-ocr-chi-tra")))
        << missing.error().description.toStdString();
    // With the default data directory an unknown identifier is dropped and recognition goes on
    // with en.
    const auto skipped = ocr.recognizeText(renderedTextPNG({ QStringLiteral("STILL READ") }),
        { QStringLiteral("xx-Unknown"), QStringLiteral("en") });
    ASSERT_TRUE(skipped.ok());
    EXPECT_EQ(skipped.value(), QStringLiteral("STILL READ"));
}

TEST(OCRServiceTest, GivesUpWhenItsPoolIsAskedToStop)
{
    ProActionPool pool;
    const OCRService ocr(&pool);
    QStringList lines;
    // Sixty lines make recognition long enough for the shutdown to arrive while it is still
    // running.
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("LINE %1 OF A LONG SCANNED PAGE").arg(i);
    const QByteArray page = renderedTextPNG(lines);

    // Set from inside the job, so shutDown is called only after recognition has started on a
    // worker.
    std::atomic<bool> started = false;
    auto future = pool.run([&] {
        started = true;
        return ocr.recognizeText(page, { QStringLiteral("en-US") });
    });
    while (!started)
        std::this_thread::yield();
    // Called after the job has started, so the stop must be noticed by the running recognition and
    // not merely prevent the job from starting.
    pool.shutDown();

    // result() waits for the job, which returns a recognizer failure rather than text.
    const auto text = future.result();
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(),
        (ProActionError {
            ProActionError::Kind::recognizer, QStringLiteral("Text recognition was stopped.") }));
}

TEST(OCRServiceTest, MapsLanguageIdentifiersThroughOneTable)
{
    // Script or region subtags choose between chi_sim and chi_tra, and both hyphen and underscore
    // separators are accepted, as de_DE shows.
    const std::pair<const char*, const char*> table[] = {
        { "zh-Hans", "chi_sim" },
        { "zh-Hans-CN", "chi_sim" },
        { "zh-Hant", "chi_tra" },
        { "zh-TW", "chi_tra" },
        { "en-US", "eng" },
        { "en", "eng" },
        { "ja", "jpn" },
        { "ko-KR", "kor" },
        { "fr", "fra" },
        { "de_DE", "deu" },
        { "es", "spa" },
    };
    for (const auto& [identifier, data] : table)
        EXPECT_EQ(
            OCRService::traineddataName(QString::fromLatin1(identifier)), QString::fromLatin1(data))
            << identifier;
    // An identifier missing from the table gives no name at all, not an empty string.
    EXPECT_EQ(OCRService::traineddataName(QStringLiteral("tlh")), std::nullopt);
}

TEST(ImageOCRActionTest, ReadsTheLanguagesFromTheSettingsAndNeedsAnImage)
{
    ProSettingsFixture settings;
    // The action takes its languages from this setting, not from the context.
    settings.store.setProOCRLanguagesText(QStringLiteral("en-US"));
    const ImageOCRAction action(std::make_shared<OCRService>(), settings.snapshot);

    ProActionContext withImage;
    withImage.inputImageData = renderedTextPNG({ QStringLiteral("HELLO OCR") });
    // Text in the context is set only to show that it does not change the result.
    withImage.inputText = QStringLiteral("ignored");
    const auto recognised = action.run(withImage);
    // A context without an image is not an error: the action returns the empty result.
    const auto nothing = action.run(ProActionContext());

    ASSERT_TRUE(recognised.ok());
    EXPECT_EQ(recognised.value().text, QStringLiteral("HELLO OCR"));
    // The metadata holds only the action's name.
    EXPECT_EQ(recognised.value().metadata, (QMap<QString, QString> { { "action", "imageOCR" } }));
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(nothing.value(), ProActionResult::empty());
}

} // namespace
