#pragma once

#include "Support/RunUntil.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

// Another X client holding a key grab on the root window for as long as this object lives
// (tests/Tools/grab-key.cpp), so tests can see how a grab that is already taken is handled.
class OtherClientGrab
{
public:
    // key: an XKB key name such as "AB04"; modifiers: e.g. "super+shift" (see the tool).
    OtherClientGrab(const QString& key, const QString& modifiers)
    {
        m_process.start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/grab-key"), { key, modifiers });
        if (runUntil([&] { return m_process.canReadLine(); }, 10000))
            m_answer = m_process.readLine().trimmed();
    }
    ~OtherClientGrab()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    OtherClientGrab(const OtherClientGrab&) = delete;
    OtherClientGrab& operator=(const OtherClientGrab&) = delete;

    bool held() const { return m_answer == "ready"; }
    // "ready", or "failed <X error code>" when the tool could not take the grab itself.
    QByteArray answer() const { return m_answer; }

private:
    QProcess m_process;
    QByteArray m_answer;
};
