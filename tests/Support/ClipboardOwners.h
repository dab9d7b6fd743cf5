#pragma once

#include "Platform/Clipboard.h"

#include <QProcess>
#include <QStringList>

#include <memory>
#include <vector>

// Other X clients that own CLIPBOARD (tests/Tools/clipboard-owner), each killed when this
// object goes.
class ClipboardOwners
{
public:
    ClipboardOwners() = default;
    ClipboardOwners(const ClipboardOwners&) = delete;
    ClipboardOwners& operator=(const ClipboardOwners&) = delete;
    ~ClipboardOwners();

    // Starts an owner with the given arguments and returns once it owns CLIPBOARD and
    // `clipboard` has counted the change, so the next read or poll sees it. A failure to get
    // there fails the running test.
    QProcess* start(const Clipboard& clipboard, const QStringList& arguments);
    // The same with another owner program of tests/Tools (hostile-clipboard-owner, ...).
    QProcess* start(const QString& tool, const Clipboard& clipboard, const QStringList& arguments);

    // Kills every owner still running.
    void stopAll();

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
