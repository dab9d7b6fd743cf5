#pragma once

#include "Platform/DefaultsStore.h"

#include <QJsonObject>
#include <QString>

// The defaults store as one JSON object in a file, by default
// $XDG_CONFIG_HOME/Vellisent/defaults.json. Each entry carries its kind next to its value,
//   "drawer_width": { "type": "double", "value": 420 }
// with the kinds "bool", "integer", "double", "string", "stringArray" and "bytes" (base64), so
// kinds that JSON alone would blur (an integer and a double, bytes and a string) stay distinct.
//
// The file is read once; every change rewrites it atomically (QSaveFile), owner-only (0600) in
// an owner-only folder. Entries that do not have this form are kept as they are and read as
// absent kinds. A file that exists but cannot be read as a JSON object is never overwritten: it
// is renamed to defaults.json.corrupt-<UTC time> just before the first write.
class JsonDefaultsStore : public DefaultsStore
{
public:
    explicit JsonDefaultsStore(QString filePath);

    // The per-user file the program uses.
    static QString standardFilePath();
    // The one instance on standardFilePath() that everything in the process shares, so two
    // writers never race over the same file.
    static JsonDefaultsStore& standard();

    QString filePath() const { return m_filePath; }
    // True while an unreadable file waits to be moved aside by the next write.
    bool hasUnreadableFile() const { return m_unreadableFile; }

    bool contains(const QString& key) const override;
    std::optional<DefaultsValue> value(const QString& key) const override;
    bool setValue(const QString& key, const DefaultsValue& value) override;
    bool remove(const QString& key) override;

    // The entry form of one value, and back; exposed for tests that write files by hand.
    static QJsonObject encode(const DefaultsValue& value);
    static std::optional<DefaultsValue> decode(const QJsonValue& entry);

private:
    void load();
    bool moveUnreadableFileAside();
    bool write();

    QString m_filePath;
    QJsonObject m_root;
    bool m_unreadableFile = false;
};
