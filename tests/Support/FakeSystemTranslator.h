#pragma once

#include "Platform/SystemTranslator.h"

#include <QList>
#include <QPointer>

// A system translator whose translations finish only when the test says so.
class FakeSystemTranslator : public SystemTranslator
{
public:
    struct Request
    {
        QString text;
        std::optional<QString> sourceTag;
        QString targetTag;
        QPointer<SystemTranslation> translation;
    };

    std::unique_ptr<SystemTranslation> translate(const QString& text,
        const std::optional<QString>& sourceTag, const QString& targetTag) override;
    QString busyMessage() const override { return QStringLiteral("Translating with Apertium..."); }

    // Finishes or fails the newest request, when it is still running.
    void finishLast(const QString& text);
    void failLast(const QString& message);

    QList<Request> requests;
};
