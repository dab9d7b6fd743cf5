#pragma once

#include <QObject>

// A counter raised each time the drawer opens; the drawer view resets its selection to the
// first listed clip whenever it changes.
class DrawerSelectionResetSignal : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    int generation() const { return m_generation; }
    void setGeneration(int generation)
    {
        m_generation = generation;
        Q_EMIT generationChanged(m_generation);
    }

Q_SIGNALS:
    void generationChanged(int generation);

private:
    int m_generation = 0;
};
