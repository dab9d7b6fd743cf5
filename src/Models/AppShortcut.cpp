/*
 * Turns a shortcut into display text and JSON and back. Display text joins modifier names, picked
 * bit by bit, with the key's glyph from the key table. JSON keeps both fields as integers, and
 * parsing checks each with unsigned32, failing as a whole if either one fails.
 */
#include "Models/AppShortcut.h"

#include "Models/KeyCodeTable.h"

#include <QJsonValue>

#include <limits>

QString AppShortcut::displayString() const
{
    // The names printed on a Linux keyboard, in the order its desktops write them. Command is
    // the Super key, Option is Alt.
    QString text;
    // Each bit is tested on its own. Flags 0xA00 give "Alt+Shift+" before the key name, and bits
    // outside the four add nothing.
    if (modifierFlags & commandModifier) {
        text += QStringLiteral("Super+");
    }
    if (modifierFlags & controlModifier) {
        text += QStringLiteral("Ctrl+");
    }
    if (modifierFlags & optionModifier) {
        text += QStringLiteral("Alt+");
    }
    if (modifierFlags & shiftModifier) {
        text += QStringLiteral("Shift+");
    }
    return text + keyName(keyCode);
}

QString AppShortcut::keyName(quint32 keyCode)
{
    // For a code the table lacks, such as 123, the name is "Key 123".
    if (const KeyCodeEntry* entry = KeyCodeTable::forKeyCode(keyCode)) {
        return entry->glyph;
    }
    return QStringLiteral("Key ") + QString::number(keyCode);
}

QJsonObject AppShortcut::toJson() const
{
    // Widened to qint64 so values above the signed 32-bit range stay positive numbers in JSON.
    return QJsonObject {
        { QStringLiteral("keyCode"), static_cast<qint64>(keyCode) },
        { QStringLiteral("modifierFlags"), static_cast<qint64>(modifierFlags) },
    };
}

namespace {

std::optional<quint32> unsigned32(const QJsonValue& value)
{
    // Strings, booleans, null and missing fields all fail here, since only a JSON number is a
    // double.
    if (!value.isDouble()) {
        return std::nullopt;
    }
    constexpr qint64 notAnInteger = -1;
    // toInteger gives the default for a number with a fraction, so 1.5 becomes -1 and is rejected.
    // 4294967296 passes toInteger but fails the upper bound.
    const qint64 number = value.toInteger(notAnInteger);
    if (number < 0 || number > std::numeric_limits<quint32>::max()) {
        return std::nullopt;
    }
    return static_cast<quint32>(number);
}

} // namespace

std::optional<AppShortcut> AppShortcut::fromJson(const QJsonObject& object)
{
    const auto keyCode = unsigned32(object.value(QStringLiteral("keyCode")));
    const auto modifierFlags = unsigned32(object.value(QStringLiteral("modifierFlags")));
    // One invalid field rejects the whole shortcut; neither field falls back to a default.
    if (!keyCode || !modifierFlags) {
        return std::nullopt;
    }
    return AppShortcut { *keyCode, *modifierFlags };
}
