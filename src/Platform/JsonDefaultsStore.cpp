#include "Platform/JsonDefaultsStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <limits>

namespace {

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// A JSON number that is a whole number representable as qint64.
std::optional<qint64> exactInteger(const QJsonValue& v)
{
    if (!v.isDouble()) {
        return std::nullopt;
    }
    // toInteger answers its fallback when the number is not integral or does not fit; two
    // different fallbacks tell that case from a stored value equal to one of them.
    const qint64 a = v.toInteger(std::numeric_limits<qint64>::min());
    const qint64 b = v.toInteger(std::numeric_limits<qint64>::max());
    if (a != b) {
        return std::nullopt;
    }
    return a;
}

} // namespace

JsonDefaultsStore::JsonDefaultsStore(QString filePath)
    : m_filePath(std::move(filePath))
{
    load();
}

QString JsonDefaultsStore::standardFilePath()
{
    // The base directory specification ignores relative values.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/Vellisent/defaults.json");
}

JsonDefaultsStore& JsonDefaultsStore::standard()
{
    static JsonDefaultsStore store(standardFilePath());
    return store;
}

void JsonDefaultsStore::load()
{
    QFile file(m_filePath);
    if (!file.exists()) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadableFile = true;
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        m_unreadableFile = true;
        return;
    }
    m_root = document.object();
}

bool JsonDefaultsStore::contains(const QString& key) const
{
    return m_root.contains(key);
}

std::optional<DefaultsValue> JsonDefaultsStore::value(const QString& key) const
{
    const auto it = m_root.constFind(key);
    if (it == m_root.constEnd()) {
        return std::nullopt;
    }
    return decode(*it);
}

bool JsonDefaultsStore::setValue(const QString& key, const DefaultsValue& value)
{
    m_root.insert(key, encode(value));
    return write();
}

bool JsonDefaultsStore::remove(const QString& key)
{
    if (!m_root.contains(key)) {
        return true;
    }
    m_root.remove(key);
    return write();
}

QJsonObject JsonDefaultsStore::encode(const DefaultsValue& value)
{
    QJsonObject entry;
    std::visit(
        [&entry](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, bool>) {
                entry.insert(kType, QStringLiteral("bool"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, qint64>) {
                entry.insert(kType, QStringLiteral("integer"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, double>) {
                entry.insert(kType, QStringLiteral("double"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, QString>) {
                entry.insert(kType, QStringLiteral("string"));
                entry.insert(kValue, v);
            } else if constexpr (std::is_same_v<T, QStringList>) {
                entry.insert(kType, QStringLiteral("stringArray"));
                entry.insert(kValue, QJsonArray::fromStringList(v));
            } else {
                entry.insert(kType, QStringLiteral("bytes"));
                entry.insert(kValue, QString::fromLatin1(v.toBase64()));
            }
        },
        value);
    return entry;
}

std::optional<DefaultsValue> JsonDefaultsStore::decode(const QJsonValue& entry)
{
    if (!entry.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = entry.toObject();
    const QString type = object.value(kType).toString();
    const QJsonValue v = object.value(kValue);
    if (type == QLatin1String("bool") && v.isBool()) {
        return DefaultsValue(std::in_place_type<bool>, v.toBool());
    }
    if (type == QLatin1String("integer")) {
        if (const auto i = exactInteger(v)) {
            return DefaultsValue(std::in_place_type<qint64>, *i);
        }
        return std::nullopt;
    }
    if (type == QLatin1String("double") && v.isDouble()) {
        return DefaultsValue(std::in_place_type<double>, v.toDouble());
    }
    if (type == QLatin1String("string") && v.isString()) {
        return DefaultsValue(std::in_place_type<QString>, v.toString());
    }
    if (type == QLatin1String("stringArray") && v.isArray()) {
        QStringList list;
        for (const QJsonValue& item : v.toArray()) {
            if (!item.isString()) {
                return std::nullopt;
            }
            list.append(item.toString());
        }
        return DefaultsValue(std::in_place_type<QStringList>, list);
    }
    if (type == QLatin1String("bytes") && v.isString()) {
        const auto decoded = QByteArray::fromBase64Encoding(
            v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            return DefaultsValue(std::in_place_type<QByteArray>, *decoded);
        }
    }
    return std::nullopt;
}

bool JsonDefaultsStore::moveUnreadableFileAside()
{
    const QString stamp
        = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = m_filePath + QStringLiteral(".corrupt-") + stamp;
    QString target = base;
    for (int n = 1; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = base + QLatin1Char('-') + QString::number(n);
    }
    if (!QFile::rename(m_filePath, target)) {
        // The file may have gone meanwhile; then there is nothing left to protect.
        if (QFileInfo::exists(m_filePath) || QFileInfo(m_filePath).isSymLink()) {
            return false;
        }
    }
    m_unreadableFile = false;
    return true;
}

bool JsonDefaultsStore::write()
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        return false;
    }
    QFile::setPermissions(folder, kOwnerFolder);
    if (m_unreadableFile && !moveUnreadableFileAside()) {
        return false;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.setPermissions(kOwnerFile);
    const QByteArray bytes = QJsonDocument(m_root).toJson(QJsonDocument::Indented);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
