#pragma once

#include "Platform/Clipboard.h"

#include <QObject>

// The desktop's CLIPBOARD selection (never PRIMARY) through Qt's xcb clipboard.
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

    quint64 changeCount() const override { return m_changeCount; }

    // These ask the selection's owner (blocking round trips for another client's content).
    QStringList formats() const override;
    QByteArray data(const QString& mimeType) const override;

    void setContent(std::unique_ptr<QMimeData> content) override;

Q_SIGNALS:
    // After the counter moved; for observers that want to react without polling.
    void changeCountChanged(quint64 changeCount);

private:
    void countChange();

    quint64 m_changeCount = 0;
};
