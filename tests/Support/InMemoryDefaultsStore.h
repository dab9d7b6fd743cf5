#pragma once

#include "Platform/DefaultsStore.h"

#include <QMap>
#include <QSet>
#include <QStringList>

// A defaults store held in memory that also records every change, so tests can tell exactly
// which keys were written and in what order.
class InMemoryDefaultsStore : public DefaultsStore
{
public:
    bool contains(const QString& key) const override;
    std::optional<DefaultsValue> value(const QString& key) const override;
    bool setValue(const QString& key, const DefaultsValue& value) override;
    bool remove(const QString& key) override;

    // Puts a value in place without recording a change: the state a test starts from.
    void seed(const QString& key, const DefaultsValue& value);
    // A key that is present but holds nothing of a readable kind.
    void seedUnreadable(const QString& key);

    // Keys in the order they were set or removed since construction or clearLog().
    QStringList changedKeys() const { return m_log; }
    void clearLog() { m_log.clear(); }
    QStringList keys() const;

private:
    QMap<QString, DefaultsValue> m_values;
    QSet<QString> m_unreadable;
    QStringList m_log;
};
