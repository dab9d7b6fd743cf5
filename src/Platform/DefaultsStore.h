#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

// One stored value. The kinds stay distinct: a stored string never reads as a boolean, a stored
// boolean never reads as a number, so a wrongly typed value falls back to its setting's default.
using DefaultsValue = std::variant<bool, qint64, double, QString, QStringList, QByteArray>;

// The user's per-user store of typed values under string keys.
//
// Implementations hold whatever they cannot interpret as "present, but of no readable kind":
// `contains` is true for such a key while every typed read answers nothing, and the value is
// kept untouched until the key is set or removed. A write holds the value at once; reaching
// durable storage may come a little later (see flush()), and a store that cannot reach it keeps
// the value in memory for the run.
class DefaultsStore
{
public:
    virtual ~DefaultsStore() = default;

    virtual bool contains(const QString& key) const = 0;
    // The value under the key when it is one of the readable kinds.
    virtual std::optional<DefaultsValue> value(const QString& key) const = 0;
    virtual bool setValue(const QString& key, const DefaultsValue& value) = 0;
    virtual bool remove(const QString& key) = 0;
    // Returns once every value set so far is on durable storage (or failed to get there).
    virtual void flush() { }

    std::optional<bool> boolValue(const QString& key) const { return get<bool>(key); }

    // An integer, or a stored double truncated towards zero when it fits.
    std::optional<qint64> integerValue(const QString& key) const
    {
        const auto stored = value(key);
        if (!stored) {
            return std::nullopt;
        }
        if (const auto* i = std::get_if<qint64>(&*stored)) {
            return *i;
        }
        if (const auto* d = std::get_if<double>(&*stored)) {
            // 2^63 is exactly representable; anything at or beyond it does not fit.
            constexpr double limit = 9223372036854775808.0;
            if (std::isfinite(*d) && *d > -limit && *d < limit) {
                return static_cast<qint64>(std::trunc(*d));
            }
        }
        return std::nullopt;
    }

    // A double, or a stored integer widened.
    std::optional<double> doubleValue(const QString& key) const
    {
        const auto stored = value(key);
        if (!stored) {
            return std::nullopt;
        }
        if (const auto* d = std::get_if<double>(&*stored)) {
            return *d;
        }
        if (const auto* i = std::get_if<qint64>(&*stored)) {
            return static_cast<double>(*i);
        }
        return std::nullopt;
    }

    std::optional<QString> stringValue(const QString& key) const { return get<QString>(key); }
    std::optional<QStringList> stringArrayValue(const QString& key) const
    {
        return get<QStringList>(key);
    }
    std::optional<QByteArray> bytesValue(const QString& key) const { return get<QByteArray>(key); }

    bool setBool(const QString& key, bool v) { return set<bool>(key, v); }
    bool setInteger(const QString& key, qint64 v) { return set<qint64>(key, v); }
    bool setDouble(const QString& key, double v) { return set<double>(key, v); }
    bool setString(const QString& key, const QString& v) { return set<QString>(key, v); }
    bool setStringArray(const QString& key, const QStringList& v)
    {
        return set<QStringList>(key, v);
    }
    bool setBytes(const QString& key, const QByteArray& v) { return set<QByteArray>(key, v); }

private:
    template<typename T> bool set(const QString& key, const T& v)
    {
        return setValue(key, DefaultsValue(std::in_place_type<T>, v));
    }

    template<typename T> std::optional<T> get(const QString& key) const
    {
        const auto stored = value(key);
        if (!stored) {
            return std::nullopt;
        }
        if (const auto* v = std::get_if<T>(&*stored)) {
            return *v;
        }
        return std::nullopt;
    }
};
