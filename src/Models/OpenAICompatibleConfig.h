#pragma once

#include <QString>

// Where and how the AI text service sends its requests, exactly as the user typed them: the
// service trims and checks them where it uses them. Deliberately has no debug or stream output,
// so the key cannot end up in a log by accident.
struct OpenAICompatibleConfig
{
    QString baseURL;
    QString apiKey;
    QString model;

    bool operator==(const OpenAICompatibleConfig&) const = default;
};
