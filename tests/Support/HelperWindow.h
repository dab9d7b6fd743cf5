#pragma once

#include <QProcess>
#include <QStringList>

// Another application's window: tests/Tools/helper-window run as its own X client, with a
// focused line edit that reports its text after every change. It is started at construction
// with helper-window's options (--class, --instance, --title, --geometry) and killed when this
// goes. Waiting for it spins the event loop, so this process goes on serving the clipboard and
// animating its windows meanwhile.
class HelperWindow
{
public:
    explicit HelperWindow(const QStringList& arguments = {});
    ~HelperWindow();
    HelperWindow(const HelperWindow&) = delete;
    HelperWindow& operator=(const HelperWindow&) = delete;

    // The window's id once it is mapped; 0 when that was not reported within timeoutMs.
    quint32 waitUntilReady(int timeoutMs = 30000);
    // Whether the window holds the keyboard focus (its line edit takes typed keys), as it last
    // reported; false when it did not within timeoutMs.
    bool waitUntilFocused(int timeoutMs = 30000);
    // Every text the line edit has reported so far, oldest first.
    QStringList texts();

private:
    void readLines();

    QProcess m_process;
    quint32 m_id = 0;
    bool m_focused = false;
    QStringList m_texts;
};
