#pragma once

#include <QString>

#include <array>
#include <optional>

// The action shown as running in the preview pane; absent means idle.
enum class ProBusyKind {
    imageOCR,
    screenshotOCR,
    addToVocabulary,
    aiTranslate,
    aiRewrite,
    aiSummarize
};

inline constexpr std::array<ProBusyKind, 6> allProBusyKinds { ProBusyKind::imageOCR,
    ProBusyKind::screenshotOCR, ProBusyKind::addToVocabulary, ProBusyKind::aiTranslate,
    ProBusyKind::aiRewrite, ProBusyKind::aiSummarize };

// The name of a busy kind ("imageOCR", ...), and back.
QString proBusyKindName(ProBusyKind kind);
std::optional<ProBusyKind> proBusyKindFromName(const QString& name);
