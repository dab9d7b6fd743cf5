#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a signal on the GUI thread. A session ending sends
// SIGTERM to everything it started; handled as a quit, the settings written in the background
// and the clipboard reader are wound down as for the tray's Quit instead of being cut off.
//
// The handler only writes a byte to a socket (all a signal handler may safely do); the GUI
// thread reads it through a socket notifier. One instance at a time.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    // Puts the default dispositions back.
    ~TerminationSignals() override;

    // Whether the handlers are in place; false when the socket could not be made.
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
