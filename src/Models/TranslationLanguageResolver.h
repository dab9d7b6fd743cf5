#pragma once

#include "Models/TranslationLanguage.h"

#include <QString>
#include <QStringList>

// Turns the automatic translation choice into a concrete target from the user's preferred
// languages. Stateless; the language list is a parameter so callers (and tests) decide where
// it comes from.
namespace TranslationLanguageResolver {

// The desktop's preferred UI languages, most preferred first, as BCP-47 tags ("zh-TW", "en").
QStringList systemPreferredLanguages();

// Traditional Chinese for a first tag of zh-Hant or one naming Taiwan or Hong Kong, Simplified
// Chinese for any other Chinese tag, English otherwise. Only the first tag counts; never
// returns the automatic choice.
TranslationLanguage defaultTargetLanguage(const QStringList& preferredLanguages);

// The language tag a translation into `language` targets; the automatic choice is resolved
// from `preferredLanguages`. Never empty.
QString targetLocaleLanguage(TranslationLanguage language,
    const QStringList& preferredLanguages = systemPreferredLanguages());

} // namespace TranslationLanguageResolver
