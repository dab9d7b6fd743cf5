/*
 * Translates text offline by running apertium as a child process. translate() takes the given
 * source tag or guesses one from the text, maps both tags to three-letter codes, finds an
 * installed mode file and checks that the program exists. When any step fails, it returns a
 * translation that only emits failed. Otherwise an ApertiumTranslation starts the child in its own
 * process group and feeds it the text on standard input. It reports through finished or failed,
 * and a timeout or its own destruction kills the whole group without waiting.
 */
#include "Platform/ApertiumSystemTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

#include <signal.h>
#include <unistd.h>

namespace {

// One supported language: the prefix a BCP-47 tag starts with, the three- and two-letter codes a
// mode file may be named by, and the name used in messages.
struct Language
{
    const char* tagPrefix;
    const char* code3;
    const char* code2;
    const char* name;
};

// The languages a translation can name, with Apertium's codes.
constexpr Language kLanguages[] {
    { "en", "eng", "en", "English" },
    { "es", "spa", "es", "Spanish" },
    { "fr", "fra", "fr", "French" },
    { "de", "deu", "de", "German" },
    { "it", "ita", "it", "Italian" },
    { "pt", "por", "pt", "Portuguese" },
    { "ja", "jpn", "ja", "Japanese" },
    { "ko", "kor", "ko", "Korean" },
    { "zh", "zho", "zh", "Chinese" },
};

const Language* languageForCode(const QString& code3)
{
    for (const Language& language : kLanguages)
        if (code3 == QLatin1String(language.code3))
            return &language;
    return nullptr;
}

// Debian's pair packages among these languages; one package holds both directions.
QString packageFor(const QString& a, const QString& b)
{
    static const QHash<QString, QString> packages {
        { QStringLiteral("eng-spa"), QStringLiteral("apertium-eng-spa") },
        { QStringLiteral("fra-spa"), QStringLiteral("apertium-fr-es") },
        { QStringLiteral("por-spa"), QStringLiteral("apertium-es-pt") },
        { QStringLiteral("ita-spa"), QStringLiteral("apertium-spa-ita") },
    };
    // The two codes are put in alphabetical order so both directions find the same entry;
    // packageFor("spa", "eng") looks up "eng-spa". Pairs not listed give an empty string.
    const QString key = a < b ? a + u'-' + b : b + u'-' + a;
    return packages.value(key);
}

// Common short words; a text's language is the one whose words it uses most.
const QList<std::pair<QString, QSet<QString>>>& commonWords()
{
    static const QList<std::pair<QString, QSet<QString>>> words {
        { QStringLiteral("en"),
            { "the", "and", "is", "of", "to", "in", "that", "it", "you", "this", "with", "for",
                "are", "was", "hello", "what", "have" } },
        { QStringLiteral("es"),
            { "el", "los", "las", "del", "y", "es", "una", "por", "con", "para", "está", "hola",
                "pero", "como", "muy" } },
        { QStringLiteral("fr"),
            { "le", "les", "des", "et", "est", "une", "du", "pour", "dans", "pas", "je", "vous",
                "bonjour", "avec", "sur" } },
        { QStringLiteral("de"),
            { "der", "die", "das", "und", "ist", "nicht", "ein", "eine", "ich", "zu", "mit", "sie",
                "auf", "hallo", "wir" } },
        { QStringLiteral("it"),
            { "il", "di", "che", "è", "per", "non", "sono", "gli", "ciao", "della", "questo",
                "anche", "molto" } },
        { QStringLiteral("pt"),
            { "o", "os", "não", "um", "uma", "com", "em", "você", "olá", "muito", "isso", "mas",
                "também" } },
    };
    return words;
}

// A translation that failed before anything ran; reported once the caller could connect.
std::unique_ptr<SystemTranslation> failedTranslation(const QString& message)
{
    // The signal is queued with the translation as its context object. It therefore fires after
    // the caller has connected, and not at all if the translation is destroyed first.
    auto translation = std::make_unique<SystemTranslation>();
    QTimer::singleShot(
        0, translation.get(), [t = translation.get(), message] { Q_EMIT t->failed(message); });
    return translation;
}

// One apertium run. The child and everything it starts share a process group of their own,
// so a cancel ends the whole pipeline, not only the script at its head.
class ApertiumTranslation : public SystemTranslation
{
public:
    ApertiumTranslation(
        const QString& program, const QString& mode, const QString& text, int timeoutMs)
    {
        m_process = new QProcess(this);
        // Runs in the child before exec. setpgid(0, 0) makes the child leader of a new group whose
        // id equals its pid, which is the group stop() signals.
        m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
        m_process->setProgram(program);
        m_process->setArguments({ QStringLiteral("-u"), mode });
        connect(
            m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
                m_timeout.stop();
                const QString output = QString::fromUtf8(m_process->readAllStandardOutput());
                if (status == QProcess::NormalExit && code == 0) {
                    Q_EMIT finished(output);
                    return;
                }
                const QString error
                    = QString::fromUtf8(m_process->readAllStandardError()).trimmed();
                Q_EMIT failed(error.isEmpty()
                        ? QStringLiteral("Apertium stopped with exit code %1.").arg(code)
                        : error);
            });
        connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            // Only a failure to start is handled here; a crash reaches the finished handler above
            // with CrashExit.
            if (error != QProcess::FailedToStart)
                return;
            m_timeout.stop();
            Q_EMIT failed(QStringLiteral(
                "Apertium is not installed; install the package apertium and a language pair."));
        });
        m_timeout.setSingleShot(true);
        m_timeout.setInterval(timeoutMs);
        // stop() runs first, so the child's later exit can no longer emit a second result.
        connect(&m_timeout, &QTimer::timeout, this, [this] {
            stop();
            Q_EMIT failed(QStringLiteral("Apertium did not answer in time."));
        });
        m_process->start();
        // The text is queued as soon as start() is called; closing the write channel afterwards
        // gives apertium the end of its input once the text is written.
        m_process->write(text.toUtf8());
        m_process->closeWriteChannel();
        m_timeout.start();
    }

    ~ApertiumTranslation() override { stop(); }

private:
    // Ends the run without waiting for it: the killed process is left to finish in the
    // background and is deleted when it has.
    void stop()
    {
        // The QPointer is checked and then cleared, so a second call, such as a timeout followed
        // by the destructor, does nothing.
        if (!m_process)
            return;
        QProcess* process = m_process;
        m_process = nullptr;
        // Disconnecting from this keeps the handlers above, which capture this, from running after
        // the translation is gone.
        process->disconnect(this);
        if (process->state() == QProcess::NotRunning) {
            delete process;
            return;
        }
        // A negative pid signals the whole group that setpgid made, so programs the child started
        // die along with it.
        if (process->processId() > 0)
            ::kill(-pid_t(process->processId()), SIGKILL);
        // Unparented so that deleting this translation does not delete the still-running process;
        // the process deletes itself once it reports its end.
        process->setParent(nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
    }

    QPointer<QProcess> m_process;
    QTimer m_timeout;
};

} // namespace

ApertiumSystemTranslator::ApertiumSystemTranslator()
    : ApertiumSystemTranslator(Options {})
{ }

ApertiumSystemTranslator::ApertiumSystemTranslator(Options options)
    : m_options(std::move(options))
{ }

QString ApertiumSystemTranslator::busyMessage() const
{
    return QStringLiteral("Translating with Apertium...");
}

std::optional<QString> ApertiumSystemTranslator::apertiumCode(const QString& tag)
{
    // Matching ignores case and needs the prefix to be the whole tag or to be followed by '-' or
    // '_'. "zh-Hans" gives "zho" and "EN_us" gives "eng", while "english" gives none because 'g'
    // follows "en".
    const QString lower = tag.toLower();
    for (const Language& language : kLanguages) {
        const QLatin1String prefix(language.tagPrefix);
        if (lower == prefix || lower.startsWith(prefix + u'-') || lower.startsWith(prefix + u'_'))
            return QString::fromLatin1(language.code3);
    }
    return std::nullopt;
}

std::optional<QString> ApertiumSystemTranslator::installedMode(
    const QString& source, const QString& target) const
{
    const Language* from = languageForCode(source);
    const Language* to = languageForCode(target);
    if (!from || !to)
        return std::nullopt;
    // Both file names are tried in one directory before moving to the next; for eng to spa that is
    // eng-spa.mode, then en-es.mode. The name found, without ".mode", is what apertium is given.
    const QStringList names { source + u'-' + target,
        QLatin1String(from->code2) + u'-' + QLatin1String(to->code2) };
    for (const QString& directory : m_options.modeDirectories)
        for (const QString& name : names)
            if (QFileInfo::exists(QDir(directory).filePath(name + QStringLiteral(".mode"))))
                return name;
    return std::nullopt;
}

QString ApertiumSystemTranslator::missingPairMessage(const QString& source, const QString& target)
{
    const Language* from = languageForCode(source);
    const Language* to = languageForCode(target);
    const QString pair = source + u'-' + target;
    // Codes outside the table show as "?". With eng and deu, packageFor finds nothing, so the text
    // says that no Debian package provides the English to German pair.
    const QString names
        = QStringLiteral("%1 to %2")
              .arg(QLatin1String(from ? from->name : "?"), QLatin1String(to ? to->name : "?"));
    const QString package = packageFor(source, target);
    if (package.isEmpty())
        return QStringLiteral("Apertium has no %1 pair (%2) installed, and no Debian package "
                              "provides one.")
            .arg(names, pair);
    return QStringLiteral("Apertium has no %1 pair (%2) installed; install the package %3.")
        .arg(names, pair, package);
}

std::optional<QString> ApertiumSystemTranslator::guessLanguage(const QString& text)
{
    int han = 0;
    int kana = 0;
    int hangul = 0;
    // Counts the characters of each East Asian script. Any kana means Japanese, since Japanese
    // text mixes Han characters with kana. Hangul is checked next, and Han alone means Chinese.
    for (const QChar ch : text) {
        const QChar::Script script = ch.script();
        han += script == QChar::Script_Han;
        kana += script == QChar::Script_Hiragana || script == QChar::Script_Katakana;
        hangul += script == QChar::Script_Hangul;
    }
    if (kana > 0)
        return QStringLiteral("ja");
    if (hangul > 0)
        return QStringLiteral("ko");
    if (han > 0)
        return QStringLiteral("zh");

    // Words are runs of letters and apostrophes in the lowercased text. Each word adds one to
    // every language whose list holds it.
    static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}']+"));
    QHash<QString, int> scores;
    auto words = wordPattern.globalMatch(text.toLower());
    while (words.hasNext()) {
        const QString word = words.next().captured();
        for (const auto& [tag, list] : commonWords())
            if (list.contains(word))
                ++scores[tag];
    }
    std::optional<QString> best;
    int bestScore = 0;
    bool tied = false;
    // The highest score wins. Equalling the current best marks a tie, and a later higher score
    // clears it. "the cat and the dog" scores en 3 and gives "en". "hola hello" ties en and es at
    // 1 and gives none, and text with no listed words gives none.
    for (const auto& [tag, list] : commonWords()) {
        const int score = scores.value(tag);
        if (score > bestScore) {
            best = tag;
            bestScore = score;
            tied = false;
        } else if (score == bestScore && score > 0) {
            tied = true;
        }
    }
    return tied ? std::nullopt : best;
}

std::unique_ptr<SystemTranslation> ApertiumSystemTranslator::translate(
    const QString& text, const std::optional<QString>& sourceTag, const QString& targetTag)
{
    const std::optional<QString> sourceGuess = sourceTag ? sourceTag : guessLanguage(text);
    if (!sourceGuess)
        return failedTranslation(QStringLiteral("Apertium could not tell the language of the "
                                                "text; choose the source language in Settings."));
    const auto source = apertiumCode(*sourceGuess);
    const auto target = apertiumCode(targetTag);
    if (!source || !target)
        return failedTranslation(QStringLiteral("Apertium does not translate between %1 and %2.")
                                     .arg(*sourceGuess, targetTag));
    if (*source == *target)
        return failedTranslation(QStringLiteral("The text is already in %1.")
                                     .arg(QLatin1String(languageForCode(*source)->name)));
    const auto mode = installedMode(*source, *target);
    if (!mode)
        return failedTranslation(missingPairMessage(*source, *target));
    // The program is accepted if it is found on the search path, or if the configured value is
    // itself an executable path.
    if (QStandardPaths::findExecutable(m_options.program).isEmpty()
        && !QFileInfo(m_options.program).isExecutable())
        return failedTranslation(QStringLiteral(
            "Apertium is not installed; install the package apertium and a language pair."));
    return std::make_unique<ApertiumTranslation>(
        m_options.program, *mode, text, m_options.timeoutMs);
}
