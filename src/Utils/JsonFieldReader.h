#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Reads required keys of a JSON object strictly: a missing key or a value of the wrong type is
// an error that names the key. Only the first problem is kept, so callers can read every field
// and check error() once at the end.
class JsonFieldReader
{
public:
    // `subject` starts every error text, e.g. "plugin.json" or "Stage 2".
    JsonFieldReader(const QJsonObject& object, QString subject);

    const std::optional<QString>& error() const { return m_error; }

    QJsonValue require(const QString& key);
    QString string(const QString& key);
    bool boolean(const QString& key);
    // A whole number in 64-bit range; 1.0 is accepted, 1.5, "1" and 1e30 are not.
    qint64 integer(const QString& key);
    QStringList strings(const QString& key);
    QMap<QString, QString> stringMap(const QString& key);

    void mistyped(const QString& key, const QString& expected);
    void fail(const QString& message);

private:
    const QJsonObject& m_object;
    QString m_subject;
    std::optional<QString> m_error;
};
