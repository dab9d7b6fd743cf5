#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

// One running translation. Exactly one of the two signals follows, once, unless the object is
// deleted first: deleting it cancels the work and nothing is reported.
class SystemTranslation : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void finished(const QString& translatedText);
    void failed(const QString& message);
};

// The desktop's offline translation service behind the preview pane's Translate button. It
// never reaches the network; the GUI thread never waits on it.
class SystemTranslator
{
public:
    virtual ~SystemTranslator() = default;

    // Starts translating text from sourceTag (a BCP-47 tag such as "en"; none: detect it) into
    // targetTag. The result is reported by the returned object.
    virtual std::unique_ptr<SystemTranslation> translate(
        const QString& text, const std::optional<QString>& sourceTag, const QString& targetTag)
        = 0;

    // What the pane shows while a translation runs.
    virtual QString busyMessage() const = 0;
};
