/*
 * Tests the Apertium-backed translator through one asynchronous path. translate() returns an owned
 * SystemTranslation, and its finished or failed signal ends the wait in await(). Some tests run
 * the real installed program. Others point Options.program at a shell script written into a
 * temporary folder, so the test controls how long the run takes and what it prints. Other cases
 * check the messages for a pair that is not installed, a missing program, a failing run, a
 * cancelled run and a timeout, and check the synchronous language guesser.
 */
#include "Platform/ApertiumSystemTranslator.h"

#include "Support/RunUntil.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Records which signal the translation sent and what it carried; both fields stay empty if neither
// signal comes before the wait gives up.
struct Outcome
{
    std::optional<QString> text;
    std::optional<QString> error;
};

// The lambdas capture the local outcome by reference and only fill it in. The first of finished or
// failed ends the wait. If neither comes, the expectation fails and an empty Outcome is returned.
Outcome await(std::unique_ptr<SystemTranslation> translation)
{
    Outcome outcome;
    QObject::connect(translation.get(), &SystemTranslation::finished,
        [&](const QString& text) { outcome.text = text; });
    QObject::connect(translation.get(), &SystemTranslation::failed,
        [&](const QString& message) { outcome.error = message; });
    // The 120000 ms limit leaves room for real Apertium runs, which start a whole pipeline of
    // programs.
    EXPECT_TRUE(runUntil([&] { return outcome.text || outcome.error; }, 120000));
    return outcome;
}

// A stand-in apertium with the installed modes, for the runs a test must control.
struct FakeApertium
{
    // The body is appended after a /bin/sh line. For example, "exit 3\n" gives a script that only
    // exits with status 3.
    explicit FakeApertium(const QByteArray& body)
    {
        program = dir.filePath(QStringLiteral("apertium"));
        QFile script(program);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n" + body);
        script.close();
        // Only the owner's execute bit is needed for the translator to run the script as its
        // program.
        script.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // The default of 60'000 ms keeps slow machines from timing out. The cancel test passes 300 so
    // that its sleeping script fails fast.
    ApertiumSystemTranslator translator(int timeoutMs = 60'000) const
    {
        ApertiumSystemTranslator::Options options;
        options.program = program;
        options.timeoutMs = timeoutMs;
        return ApertiumSystemTranslator(options);
    }

    // The folder holds the script, so it must live as long as any translator built from this
    // object.
    QTemporaryDir dir;
    QString program;
};

} // namespace

TEST(ApertiumSystemTranslator, TranslatesARealEnglishSentenceToSpanish)
{
    // Default Options, so this test needs a real Apertium with the English-Spanish pair installed.
    ApertiumSystemTranslator translator;
    const Outcome outcome = await(translator.translate(
        QStringLiteral("The house is very big."), QStringLiteral("en"), QStringLiteral("es")));
    ASSERT_TRUE(outcome.text) << outcome.error.value_or(QString()).toStdString();
    EXPECT_TRUE(outcome.text->contains(QStringLiteral("casa"))) << outcome.text->toStdString();
    EXPECT_FALSE(outcome.text->contains(u'*')) << "unknown words are not marked";

    // Without a source language the text's own words tell it.
    const Outcome guessed = await(translator.translate(
        QStringLiteral("La casa es muy grande."), std::nullopt, QStringLiteral("en")));
    ASSERT_TRUE(guessed.text) << guessed.error.value_or(QString()).toStdString();
    EXPECT_TRUE(guessed.text->contains(QStringLiteral("house"))) << guessed.text->toStdString();
}

TEST(ApertiumSystemTranslator, PairsThatAreNotInstalledNameThePairAndThePackage)
{
    ApertiumSystemTranslator::Options options;
    QTemporaryDir noModes;
    // An empty mode folder means no pair is found, whatever the machine has installed, so every
    // case takes the not-installed path.
    options.modeDirectories = { noModes.path() };
    ApertiumSystemTranslator translator(options);

    struct Case
    {
        QString source;
        QString target;
        QString message;
    };
    // The expected text names the pair in three-letter codes, while the package name can follow
    // another form: es to fr gives spa-fra but apertium-fr-es. zh-Hans is reported as plain
    // Chinese, zho.
    for (const Case& c : {
             Case { "en", "es",
                 "Apertium has no English to Spanish pair (eng-spa) installed; install the "
                 "package apertium-eng-spa." },
             Case { "es", "fr",
                 "Apertium has no Spanish to French pair (spa-fra) installed; install the "
                 "package apertium-fr-es." },
             Case { "en", "de",
                 "Apertium has no English to German pair (eng-deu) installed, and no Debian "
                 "package provides one." },
             Case { "en", "zh-Hans",
                 "Apertium has no English to Chinese pair (eng-zho) installed, and no Debian "
                 "package provides one." },
             Case { "en", "en", "The text is already in English." },
         }) {
        // Every case has a different target, so the target alone identifies the failing case.
        SCOPED_TRACE(c.target.toStdString());
        const Outcome outcome
            = await(translator.translate(QStringLiteral("Hello"), c.source, c.target));
        EXPECT_FALSE(outcome.text);
        EXPECT_EQ(outcome.error, c.message);
    }
}

TEST(ApertiumSystemTranslator, GuessesTheSourceLanguage)
{
    struct Case
    {
        const char* text;
        std::optional<QString> tag;
    };
    // guessLanguage is static and synchronous. Text with no letters from any language, as in the
    // last case, yields nullopt rather than a guess. Chinese is tagged "zh", with no script
    // suffix.
    for (const Case& c : { Case { "The cat is on the table.", "en" },
             Case { "El gato está en la mesa y es negro.", "es" },
             Case { "Le chat est dans la maison.", "fr" },
             Case { "Der Hund ist nicht zu Hause.", "de" },
             Case { "Il gatto è sul tavolo e non dorme.", "it" },
             Case { "Você não está em casa com os amigos.", "pt" },
             Case { "今日はいい天気です", "ja" }, Case { "안녕하세요", "ko" },
             Case { "你好世界", "zh" }, Case { "12345 ???", std::nullopt } }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ApertiumSystemTranslator::guessLanguage(QString::fromUtf8(c.text)), c.tag);
    }
}

TEST(ApertiumSystemTranslator, CancelsAndTimesOutWithoutWaiting)
{
    QTemporaryDir marks;
    const QString started = marks.filePath(QStringLiteral("started"));
    // The script first touches a marker file, so the test can tell the child really started. It
    // then sleeps far longer than any wait here.
    FakeApertium fake("touch '" + started.toUtf8() + "'\nsleep 300\necho late\n");

    // Deleting a running translation reports nothing.
    auto translator = fake.translator();
    auto running
        = translator.translate(QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("es"));
    // The spies are attached before the reset so that any signal sent during or after deletion
    // would be counted.
    QSignalSpy finished(running.get(), &SystemTranslation::finished);
    QSignalSpy failed(running.get(), &SystemTranslation::failed);
    // The translation is deleted only once the child is known to be running, so deletion hits a
    // live process.
    ASSERT_TRUE(runUntil([&] { return QFile::exists(started); }, 20000));
    running.reset();

    // A run that never answers ends as a failure; by then anything the deleted one was still
    // to report would have come.
    const Outcome outcome = await(fake.translator(300).translate(
        QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("es")));
    EXPECT_EQ(outcome.error, QStringLiteral("Apertium did not answer in time."));
    EXPECT_EQ(finished.count() + failed.count(), 0);
}

TEST(ApertiumSystemTranslator, ReportsAMissingProgramAndAFailingRun)
{
    ApertiumSystemTranslator::Options options;
    // A program path that cannot be run yields the install hint, not an error from the process
    // itself.
    options.program = QStringLiteral("/nonexistent/apertium");
    EXPECT_EQ(await(ApertiumSystemTranslator(options).translate(
                        QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("es")))
                  .error,
        QStringLiteral(
            "Apertium is not installed; install the package apertium and a language pair."));

    // The expected message has no trailing newline, although echo writes one. The run's stderr is
    // reported as the error, trimmed, and exit status 3 does not appear in it.
    FakeApertium broken("echo 'Error: broken pipeline' >&2\nexit 3\n");
    EXPECT_EQ(await(broken.translator().translate(
                        QStringLiteral("Hello"), QStringLiteral("en"), QStringLiteral("es")))
                  .error,
        QStringLiteral("Error: broken pipeline"));
}
