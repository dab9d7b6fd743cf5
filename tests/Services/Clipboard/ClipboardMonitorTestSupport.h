#pragma once

// Shared set-up for the monitor's tests: a monitor over a real SQLite file and payload folder
// in a private temporary directory, real X11 clipboard/window/keystroke services (or a scripted
// clipboard where a fault must be injected), and separate X clients for the other side.

#include "Data/Database/ClipRepository.h"
#include "Data/Payloads/PayloadStore.h"
#include "Platform/ActiveWindow.h"
#include "Platform/Clipboard.h"
#include "Platform/KeystrokeSender.h"
#include "Pro/ProActionRuntime.h"
#include "Pro/Vocabulary/VocabularyStore.h"
#include "Services/Clipboard/ClipboardMonitorService.h"
#include "Services/Clipboard/ClipboardParser.h"
#include "Settings/SettingsStore.h"
#include "Support/ClipboardOwners.h"
#include "Support/CountingKeystrokes.h"
#include "Support/InMemoryCredentialStore.h"
#include "Support/InMemoryDefaultsStore.h"
#include "Support/NoActiveWindow.h"
#include "Support/RunUntil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <sqlite3.h>
#include <vector>

namespace monitortest {

// Long enough for several polls to have run.
constexpr int kSeveralPollsMs = 3 * ClipboardMonitorService::pollIntervalMs + 200;

inline QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    file.write(bytes);
}

// A monitor on its own data directory. The settings sit on an in-memory defaults store, so
// a test changes them through the real setters before or after creating the monitor.
class MonitorHarness
{
public:
    MonitorHarness()
        : settings(defaults, credentials, { QStringLiteral("en-US") })
    { }

    ~MonitorHarness()
    {
        monitor.reset();
        owners.stopAll();
    }

    QString databasePath() const { return dir.path() + "/clips.sqlite"; }
    QString payloadsDirectory() const { return dir.path() + "/payloads"; }

    ClipboardMonitorService& create(
        Clipboard& clipboard, ActiveWindow& activeWindow, KeystrokeSender& keystrokes)
    {
        monitor = std::make_unique<ClipboardMonitorService>(settings,
            std::make_unique<ClipRepository>(databasePath()),
            std::make_unique<PayloadStore>(payloadsDirectory()),
            std::make_unique<ClipboardParser>(),
            std::make_unique<ProActionRuntime>(settings, vocabulary), clipboard, activeWindow,
            keystrokes);
        return *monitor;
    }

    // Every write handed to the monitor's writer has had its outcome published (banner, list).
    bool settle(int timeoutMs = 30000) const
    {
        return runUntil([&] { return monitor->pendingWrites() == 0; }, timeoutMs);
    }

    // Runs `count` polls of the test's own, each once the read before it is through, then waits
    // for the read the last one started and for the writes they handed over. Afterwards what
    // those polls were to capture is in the rows, and what they were not to is shown absent,
    // however slowly the machine runs.
    bool advancePolls(int count = 3) const
    {
        const auto readDone = [&] { return !monitor->clipboardReadInFlight(); };
        for (int i = 0; i < count; ++i) {
            if (!runUntil(readDone, 30000))
                return false;
            // Whatever has reached the process (a change notice, a queued outcome) is dealt
            // with before the poll looks.
            QCoreApplication::processEvents();
            monitor->pollNow();
        }
        return runUntil(readDone, 30000) && settle();
    }

    // The rows in the file once the writes handed over so far are through.
    QList<ClipItem> rows() const
    {
        EXPECT_TRUE(settle());
        return monitor->repository().fetch(QString(), ClipFilter::all, 100000).value();
    }

    // The rows the actions and the pipeline added.
    QList<ClipItem> derivedRows() const
    {
        QList<ClipItem> derived;
        for (const ClipItem& clip : rows()) {
            if (clip.origin == ClipOrigin::proDerived) {
                derived.append(clip);
            }
        }
        return derived;
    }

    bool waitForRows(int count, int timeoutMs = 30000) const
    {
        return runUntil([&] { return rows().size() >= count; }, timeoutMs)
            && rows().size() == count;
    }

    QStringList payloadFiles() const
    {
        return QDir(payloadsDirectory()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Runs SQL on the database behind the monitor's back (through a second connection), for
    // seeding rows or installing a trigger that makes a statement fail.
    void sql(const QString& statement) const
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().toUtf8().constData(), &db), SQLITE_OK);
        // The monitor's search thread may be reading just then; wait for it as any other
        // program writing to the file would.
        sqlite3_busy_timeout(db, 10000);
        char* error = nullptr;
        const int rc = sqlite3_exec(db, statement.toUtf8().constData(), nullptr, nullptr, &error);
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << qPrintable(message);
    }

    // Stores a clip directly in the repository (with its payload file, when given bytes).
    ClipItem store(ClipType type, const std::optional<QString>& text,
        const QByteArray& payload = {}, const QString& extension = {}, double createdAt = 0)
    {
        ClipItem item;
        item.id = ClipItem::newId();
        item.createdAt = createdAt > 0 ? createdAt : ClipItem::now();
        item.type = type;
        item.plainText = text;
        if (!payload.isNull()) {
            const QString path = payloadsDirectory() + "/" + item.id + "." + extension;
            QDir().mkpath(payloadsDirectory());
            writeFile(path, payload);
            item.payloadPath = path;
            item.contentHash = ClipboardParser::hash(payload);
        } else {
            item.contentHash = ClipboardParser::hash(text.value_or(QString()).toUtf8());
        }
        EXPECT_TRUE(monitor->repository().insert(item).ok());
        return item;
    }

    // Another X client takes CLIPBOARD with the given representations; returns once the
    // clipboard's change counter has moved, i.e. the next poll will see the change.
    void copyExternally(Clipboard& clipboard, const QStringList& arguments)
    {
        owners.start(clipboard, arguments);
    }

    void copyTextExternally(Clipboard& clipboard, const QString& text)
    {
        copyExternally(
            clipboard, { QStringLiteral("--text"), QStringLiteral("text/plain=") + text });
    }

    QTemporaryDir dir;
    VocabularyStore vocabulary { dir.filePath(QStringLiteral("vocabulary.json")) };
    InMemoryDefaultsStore defaults;
    InMemoryCredentialStore credentials;
    SettingsStore settings;
    std::unique_ptr<ClipboardMonitorService> monitor;
    ClipboardOwners owners;
};

// Runs xclip to completion while this program keeps serving the selection it may own.
struct XclipResult
{
    int exitCode = -1;
    QByteArray output;
};

inline XclipResult runXclip(const QStringList& arguments)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    EXPECT_TRUE(xclip.waitForStarted(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 10000));
    return { xclip.exitStatus() == QProcess::NormalExit ? xclip.exitCode() : -1,
        xclip.readAllStandardOutput() };
}

inline QStringList clipboardTargets()
{
    const XclipResult result = runXclip({ "-o", "-selection", "clipboard", "-t", "TARGETS" });
    if (result.exitCode != 0) {
        return {};
    }
    return QString::fromUtf8(result.output).split(u'\n', Qt::SkipEmptyParts);
}

inline XclipResult clipboardData(const QString& target)
{
    return runXclip({ "-o", "-selection", "clipboard", "-t", target });
}

} // namespace monitortest
