/*
 * Typed getters for one JSON object's keys. Each goes through require() and checks the value's
 * JSON type, then reports a problem through mistyped() or fail(), which keep only the first
 * message in m_error. A getter still returns a default after an error (an empty string, false, 0,
 * or an empty list or map), so a caller can read every field in a row and test error() once.
 */
#include "Utils/JsonFieldReader.h"

#include <QJsonArray>

JsonFieldReader::JsonFieldReader(const QJsonObject& object, QString subject)
    : m_object(object)
    , m_subject(std::move(subject))
{ }

QJsonValue JsonFieldReader::require(const QString& key)
{
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined())
        fail(QStringLiteral("%1: \"%2\" is missing.").arg(m_subject, key));
    return value;
}

QString JsonFieldReader::string(const QString& key)
{
    const QJsonValue value = require(key);
    // A missing key was already reported by require(), so the undefined test keeps it from being
    // reported again as mistyped.
    if (!value.isUndefined() && !value.isString())
        mistyped(key, QStringLiteral("a string"));
    return value.toString();
}

bool JsonFieldReader::boolean(const QString& key)
{
    const QJsonValue value = require(key);
    if (!value.isUndefined() && !value.isBool())
        mistyped(key, QStringLiteral("true or false"));
    return value.toBool();
}

qint64 JsonFieldReader::integer(const QString& key)
{
    const QJsonValue value = require(key);
    if (value.isUndefined())
        return 0;
    // Two different fallbacks tell a real 0 or 1 apart from a value that does not convert.
    const qint64 number = value.toInteger(0);
    // Traced: 1.0 gives 1 with either fallback and passes. 1e30 gives 0 and 1 and is refused. The
    // string "1" is not a double and is refused.
    if (!value.isDouble() || number != value.toInteger(1))
        mistyped(key, QStringLiteral("an integer"));
    return number;
}

QStringList JsonFieldReader::strings(const QString& key)
{
    const QJsonValue value = require(key);
    if (value.isUndefined())
        return {};
    QStringList result;
    // A non-array starts false, and its toArray() is empty, so it is refused too. Elements that
    // are not strings still add an empty string to the list.
    bool allStrings = value.isArray();
    for (const QJsonValue element : value.toArray()) {
        allStrings = allStrings && element.isString();
        result.append(element.toString());
    }
    if (!allStrings)
        mistyped(key, QStringLiteral("an array of strings"));
    return result;
}

QMap<QString, QString> JsonFieldReader::stringMap(const QString& key)
{
    const QJsonValue value = require(key);
    if (value.isUndefined())
        return {};
    QMap<QString, QString> result;
    bool allStrings = value.isObject();
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        allStrings = allStrings && it.value().isString();
        result.insert(it.key(), it.value().toString());
    }
    if (!allStrings)
        mistyped(key, QStringLiteral("an object of string values"));
    return result;
}

void JsonFieldReader::mistyped(const QString& key, const QString& expected)
{
    fail(QStringLiteral("%1: \"%2\" must be %3.").arg(m_subject, key, expected));
}

void JsonFieldReader::fail(const QString& message)
{
    if (!m_error)
        m_error = message;
}
