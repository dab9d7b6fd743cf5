#pragma once

#include <QByteArray>
#include <QList>

#include <initializer_list>

// Environment variables as they were when this was made, put back when it goes (to their old
// value, or unset where they were unset), whatever the test set them to meanwhile.
class SavedEnvironment
{
public:
    explicit SavedEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            m_saved.append({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
    }
    ~SavedEnvironment()
    {
        for (const Saved& saved : m_saved) {
            if (saved.wasSet)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

    // What name held when this was made (empty where it was unset).
    QByteArray value(const char* name) const
    {
        for (const Saved& saved : m_saved) {
            if (qstrcmp(saved.name, name) == 0)
                return saved.value;
        }
        return {};
    }

private:
    struct Saved
    {
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    QList<Saved> m_saved;
};
