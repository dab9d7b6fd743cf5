/*
 * Readable values live in a map and keys seeded as unreadable in a set, kept apart because each
 * setter removes the key from the other one. Only setValue and remove append to the change log;
 * seeding does not.
 */
#include "Support/InMemoryDefaultsStore.h"

bool InMemoryDefaultsStore::contains(const QString& key) const
{
    // An unreadable key counts as present even though value() returns nothing for it.
    return m_values.contains(key) || m_unreadable.contains(key);
}

std::optional<DefaultsValue> InMemoryDefaultsStore::value(const QString& key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd()) {
        return std::nullopt;
    }
    return *it;
}

bool InMemoryDefaultsStore::setValue(const QString& key, const DefaultsValue& value)
{
    m_unreadable.remove(key);
    m_values.insert(key, value);
    m_log.append(key);
    return true;
}

bool InMemoryDefaultsStore::remove(const QString& key)
{
    m_unreadable.remove(key);
    m_values.remove(key);
    m_log.append(key);
    return true;
}

void InMemoryDefaultsStore::seed(const QString& key, const DefaultsValue& value)
{
    m_unreadable.remove(key);
    m_values.insert(key, value);
}

void InMemoryDefaultsStore::seedUnreadable(const QString& key)
{
    m_values.remove(key);
    m_unreadable.insert(key);
}

QStringList InMemoryDefaultsStore::keys() const
{
    QStringList all = m_values.keys();
    for (const QString& key : m_unreadable) {
        all.append(key);
    }
    // Sorting makes the result independent of how the map and the set order their keys.
    all.sort();
    return all;
}
