#pragma once

#include "Platform/SystemTranslator.h"

#include <QStringList>

// System translation through Apertium, fully offline: `apertium -u <pair>` as a child process
// with the text on its standard input. A language pair is a mode file installed by a pair
// package (apertium-eng-spa holds eng-spa and spa-eng); a pair that is not installed fails
// with a message naming the pair and the package that provides it. Without a source language
// the source is guessed from the text (script, then common words).
class ApertiumSystemTranslator : public SystemTranslator
{
public:
    struct Options
    {
        QString program = QStringLiteral("apertium");
        // Where installed pairs put their mode files.
        QStringList modeDirectories { QStringLiteral("/usr/share/apertium/modes"),
            QStringLiteral("/usr/local/share/apertium/modes") };
        // A translation that takes longer is ended and reported as failed.
        int timeoutMs = 60'000;
    };

    ApertiumSystemTranslator();
    explicit ApertiumSystemTranslator(Options options);

    std::unique_ptr<SystemTranslation> translate(const QString& text,
        const std::optional<QString>& sourceTag, const QString& targetTag) override;
    QString busyMessage() const override;

    // The three-letter code Apertium names a language by ("eng" for "en", "zho" for
    // "zh-Hans"); none for a tag it cannot be.
    static std::optional<QString> apertiumCode(const QString& tag);
    // The installed mode for the direction, trying the three- and the two-letter names.
    std::optional<QString> installedMode(const QString& source, const QString& target) const;
    // The failure text for a pair that is not installed.
    static QString missingPairMessage(const QString& source, const QString& target);
    // A cheap guess of a text's language as a BCP-47 tag: the script for Chinese, Japanese and
    // Korean, else the most frequent common words of English, Spanish, French, German, Italian
    // and Portuguese. None when nothing stands out.
    static std::optional<QString> guessLanguage(const QString& text);

private:
    Options m_options;
};
