/*
 * Converts each busy kind to its case name and back, so a kind can be stored or passed as text.
 */
#include "Pro/ProBusyKind.h"

QString proBusyKindName(ProBusyKind kind)
{
    switch (kind) {
    case ProBusyKind::imageOCR:
        return QStringLiteral("imageOCR");
    case ProBusyKind::screenshotOCR:
        return QStringLiteral("screenshotOCR");
    case ProBusyKind::addToVocabulary:
        return QStringLiteral("addToVocabulary");
    case ProBusyKind::aiTranslate:
        return QStringLiteral("aiTranslate");
    case ProBusyKind::aiRewrite:
        return QStringLiteral("aiRewrite");
    case ProBusyKind::aiSummarize:
        return QStringLiteral("aiSummarize");
    }
    // Reached only for a value outside the enum's cases; it gives an empty name, which matches no
    // kind on the way back.
    return {};
}

std::optional<ProBusyKind> proBusyKindFromName(const QString& name)
{
    // A linear, case-sensitive search over all six kinds, so "ImageOCR" or any unknown name gives
    // nullopt.
    for (const ProBusyKind kind : allProBusyKinds) {
        if (proBusyKindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}
