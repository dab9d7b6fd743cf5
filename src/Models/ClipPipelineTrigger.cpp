/*
 * Maps pipeline triggers to and from their case names, and reads and writes trigger lists as JSON
 * arrays of those names. The list reader accepts only an array whose elements are all exact
 * trigger names. Its error text is prefixed by the caller's subject and key, so stage records and
 * plugin manifests report failures in their own terms.
 */
#include "Models/ClipPipelineTrigger.h"

#include <QJsonArray>

QString rawValue(ClipPipelineTrigger trigger)
{
    switch (trigger) {
    case ClipPipelineTrigger::postCapture:
        return QStringLiteral("postCapture");
    case ClipPipelineTrigger::manual:
        return QStringLiteral("manual");
    case ClipPipelineTrigger::scheduled:
        // Falling through leaves a return after the switch, which also gives "scheduled" for a
        // value outside the enum.
        break;
    }
    return QStringLiteral("scheduled");
}

std::optional<ClipPipelineTrigger> clipPipelineTriggerFromRawValue(const QString& raw)
{
    for (const ClipPipelineTrigger trigger : allClipPipelineTriggers) {
        if (rawValue(trigger) == raw) {
            return trigger;
        }
    }
    return std::nullopt;
}

Result<QList<ClipPipelineTrigger>, QString> clipPipelineTriggersFromJson(
    const QJsonValue& value, const QString& subject, const QString& key)
{
    using R = Result<QList<ClipPipelineTrigger>, QString>;
    if (!value.isArray()) {
        return R::failure(
            QStringLiteral("%1: \"%2\" must be an array of trigger names.").arg(subject, key));
    }
    QList<ClipPipelineTrigger> triggers;
    // An empty array gives an empty list, and repeated names are kept as repeats, in array order.
    for (const QJsonValue element : value.toArray()) {
        const auto trigger = element.isString()
            ? clipPipelineTriggerFromRawValue(element.toString())
            : std::nullopt;
        // A non-string element fails the same way as an unknown name, and the first such element
        // rejects the whole array.
        if (!trigger) {
            return R::failure(QStringLiteral("%1: \"%2\" holds an unknown trigger; expected "
                                             "\"postCapture\", \"manual\" or \"scheduled\".")
                                  .arg(subject, key));
        }
        triggers.append(*trigger);
    }
    return triggers;
}

QJsonValue clipPipelineTriggersToJson(const QList<ClipPipelineTrigger>& triggers)
{
    QJsonArray array;
    for (const ClipPipelineTrigger trigger : triggers) {
        array.append(rawValue(trigger));
    }
    return array;
}
