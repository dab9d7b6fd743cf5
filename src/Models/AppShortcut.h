#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>

// One global key combination as it is stored: the virtual key code of a physical key and a
// modifier mask. On Linux Command is the Super key, Option is Alt.
struct AppShortcut
{
    static constexpr quint32 commandModifier = 0x100;
    static constexpr quint32 shiftModifier = 0x200;
    static constexpr quint32 optionModifier = 0x800;
    static constexpr quint32 controlModifier = 0x1000;

    quint32 keyCode = 0;
    // Bits other than the four modifiers are carried and compared but neither shown nor grabbed.
    quint32 modifierFlags = 0;

    static constexpr quint32 anyModifier
        = commandModifier | shiftModifier | optionModifier | controlModifier;

    // At least one of the four modifiers is part of the combination; without one it is a bare
    // key, which must never be grabbed for the whole desktop.
    constexpr bool hasModifier() const { return (modifierFlags & anyModifier) != 0; }

    // The text users see, e.g. "Super+Shift+V": the modifiers Super, Ctrl, Alt and Shift in
    // that order, each followed by "+", then the key.
    QString displayString() const;

    // The name printed on the key ("V", "Tab", "Page Up", "F5", "/", an arrow), or "Key <code>"
    // for a code no key has.
    static QString keyName(quint32 keyCode);

    // {"keyCode": n, "modifierFlags": n}.
    QJsonObject toJson() const;
    // Both fields must be present and be whole numbers that fit 32 unsigned bits.
    static std::optional<AppShortcut> fromJson(const QJsonObject& object);

    bool operator==(const AppShortcut&) const = default;
};

inline size_t qHash(const AppShortcut& shortcut, size_t seed = 0) noexcept
{
    return qHashMulti(seed, shortcut.keyCode, shortcut.modifierFlags);
}

template<> struct std::hash<AppShortcut>
{
    std::size_t operator()(const AppShortcut& shortcut) const noexcept { return qHash(shortcut); }
};
