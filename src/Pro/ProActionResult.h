#pragma once

#include "Pro/ProActionKind.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// The output of one action: a plain copied value. Every action of the program leaves the three
// flags false; only the monitor's result handler reads them.
struct ProActionResult
{
    std::optional<QString> text;
    std::optional<QByteArray> imageData;
    bool shouldSaveToHistory = false;
    bool shouldCopyToPasteboard = false;
    bool shouldPasteImmediately = false;
    // Facts about the run; "action" names the action's kind unless the result is empty.
    QMap<QString, QString> metadata;

    bool operator==(const ProActionResult&) const = default;

    // What the engine returns when no action ran: nothing produced, saving requested.
    static ProActionResult start()
    {
        ProActionResult result;
        result.shouldSaveToHistory = true;
        return result;
    }

    // What an action returns when it had nothing to work on: no text, no flags, no metadata.
    static ProActionResult empty() { return {}; }

    // What an action of `kind` returns for the text it produced.
    static ProActionResult produced(ProActionKind kind, QString text)
    {
        ProActionResult result;
        result.text = std::move(text);
        result.metadata.insert(QStringLiteral("action"), rawValue(kind));
        return result;
    }
};
