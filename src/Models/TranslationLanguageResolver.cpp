#include "Models/TranslationLanguageResolver.h"

#include <QLocale>
#include <QRegularExpression>

namespace TranslationLanguageResolver {

QStringList systemPreferredLanguages()
{
    QStringList tags;
    for (QString tag : QLocale::system().uiLanguages()) {
        // POSIX locale names ("zh_TW.UTF-8@mod") can come through from LANGUAGE; keep only the
        // language part, in tag form.
        const qsizetype cut = tag.indexOf(QRegularExpression(QStringLiteral("[.@]")));
        if (cut >= 0) {
            tag.truncate(cut);
        }
        tag.replace(QLatin1Char('_'), QLatin1Char('-'));
        if (!tag.isEmpty()) {
            tags.append(tag);
        }
    }
    return tags;
}

TranslationLanguage defaultTargetLanguage(const QStringList& preferredLanguages)
{
    const QString first
        = preferredLanguages.isEmpty() ? QString() : preferredLanguages.first().toLower();
    // The substring tests are deliberately loose: any first tag naming Taiwan or Hong Kong
    // (en-HK included) asks for Traditional Chinese.
    if (first.startsWith(QLatin1String("zh-hant")) || first.contains(QLatin1String("tw"))
        || first.contains(QLatin1String("hk"))) {
        return TranslationLanguage::traditionalChinese;
    }
    if (first.startsWith(QLatin1String("zh"))) {
        return TranslationLanguage::simplifiedChinese;
    }
    return TranslationLanguage::english;
}

QString targetLocaleLanguage(TranslationLanguage language, const QStringList& preferredLanguages)
{
    if (language == TranslationLanguage::autoDetect) {
        language = defaultTargetLanguage(preferredLanguages);
    }
    return localeLanguage(language).value_or(QStringLiteral("en"));
}

} // namespace TranslationLanguageResolver
