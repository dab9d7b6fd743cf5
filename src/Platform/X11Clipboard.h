#pragma once

#include "Platform/Clipboard.h"

#include <QObject>

#include <memory>

class X11ClipboardReader;

// The desktop's CLIPBOARD selection (never PRIMARY): written through Qt's xcb clipboard, read
// through an X11ClipboardReader on a thread and X connection of its own, so the GUI thread never
// waits on another client.
//
// X11 has no change counter, so one is kept here: it moves on every QClipboard::changed for
// the CLIPBOARD mode. Qt emits that for another client's ownership change when the XFixes
// selection-owner event arrives, and synchronously inside setMimeData for this program's own
// writes (whose own XFixes event it then ignores), so a write is counted once, before
// setContent() returns, and never again later.
//
// Create it after the QGuiApplication and use it on the GUI thread.
class X11Clipboard : public QObject, public Clipboard
{
    Q_OBJECT

public:
    explicit X11Clipboard(QObject* parent = nullptr);
    ~X11Clipboard() override;

    quint64 changeCount() const override { return m_changeCount; }
    void setContent(std::unique_ptr<QMimeData> content) override;
    void readContent(ReadWork work) override;

Q_SIGNALS:
    // After the counter moved; for observers that want to react without polling.
    void changeCountChanged(quint64 changeCount);

private:
    void countChange();

    quint64 m_changeCount = 0;
    std::unique_ptr<X11ClipboardReader> m_reader;
};
