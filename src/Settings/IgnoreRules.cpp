/*
 * Turns the ignore settings' free text into rules: application rules become substrings tested
 * against the copying app's name and identifier, and extensions become a lower-cased set.
 */
#include "Settings/IgnoreRules.h"

#include "Settings/SettingListText.h"

#include <QStringList>

namespace {

// QString::trimmed drops exactly the white space meant here: the Unicode space separators,
// tab and the line separators.
QString trimSpaceAndDots(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Spaces and dots are stripped together from each end, so " . .png. " gives "png", while an
    // inner dot, as in "tar.gz", stays.
    const auto strip = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
    while (begin < end && strip(text.at(begin))) {
        ++begin;
    }
    while (end > begin && strip(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

bool IgnoreRules::appIgnored(const QString& appListText, const std::optional<QString>& appName,
    const std::optional<QString>& bundleIdentifier)
{
    QStringList rules;
    for (const QString& line : SettingListText::lines(appListText)) {
        const QString rule = line.trimmed().toLower();
        if (!rule.isEmpty()) {
            rules.append(rule);
        }
    }
    // With no rules nothing is ignored, whatever the application.
    if (rules.isEmpty()) {
        return false;
    }
    QStringList candidates;
    if (appName) {
        candidates.append(appName->toLower());
    }
    if (bundleIdentifier) {
        candidates.append(bundleIdentifier->toLower());
    }
    for (const QString& candidate : candidates) {
        for (const QString& rule : rules) {
            // A plain substring match: the rule "term" also ignores any app whose name contains
            // it, such as "Terminal".
            if (candidate.contains(rule)) {
                return true;
            }
        }
    }
    // Also reached when neither a name nor an identifier is known.
    return false;
}

QSet<QString> IgnoreRules::fileExtensions(const QString& extensionsText)
{
    QSet<QString> extensions;
    for (const QString& piece : SettingListText::items(extensionsText)) {
        const QString extension = trimSpaceAndDots(piece).toLower();
        if (!extension.isEmpty()) {
            // Pieces made only of dots vanish and repeats collapse in the set, so "PNG,
            // .png;..jpg" gives png and jpg.
            extensions.insert(extension);
        }
    }
    return extensions;
}
