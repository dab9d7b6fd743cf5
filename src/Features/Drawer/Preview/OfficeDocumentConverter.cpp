#include "Features/Drawer/Preview/OfficeDocumentConverter.h"

#include "Features/Drawer/Preview/PreviewCache.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Utils/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <unistd.h>

namespace {

std::chrono::milliseconds g_timeLimit = OfficeDocumentConverter::defaultTimeLimit;

// Converters alive now, so that quitting can stop every LibreOffice still running.
QSet<OfficeDocumentConverter*>& liveConverters()
{
    static QSet<OfficeDocumentConverter*> converters;
    return converters;
}

// Profile folders in use: two LibreOffice processes on one profile would hand the second
// conversion to the first and quit, so every conversion running at a time has its own.
QSet<int>& busySlots()
{
    static QSet<int> slots;
    return slots;
}

int acquireSlot()
{
    int slot = 0;
    while (busySlots().contains(slot))
        ++slot;
    busySlots().insert(slot);
    return slot;
}

void releaseSlot(int slot)
{
    if (slot >= 0)
        busySlots().remove(slot);
}

QString profileFolder(int slot)
{
    return AppPaths::cacheHome() + QStringLiteral("/Vellisent/LibreOffice/profile-")
        + QString::number(slot);
}

// Settings a new profile starts with: no macros at all, whatever the document asks, and no
// loading of images or other content a document links to.
constexpr char kProfileSettings[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

bool prepareProfile(const QString& folder)
{
    const QString user = folder + QStringLiteral("/user");
    if (!AppPaths::ensureDirectory(user))
        return false;
    const QString settings = user + QStringLiteral("/registrymodifications.xcu");
    if (QFileInfo::exists(settings))
        return true;
    QFile file(settings);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.write(kProfileSettings, sizeof(kProfileSettings) - 1) > 0;
}

void removeInBackground(const QString& folder)
{
    if (folder.isEmpty())
        return;
    PreviewWork::pool().start([folder] { QDir(folder).removeRecursively(); });
}

} // namespace

struct OfficeDocumentConverter::Prepared
{
    QString key;
    std::optional<QString> cached;
    QString program;
    QString profile;
    QString workFolder;
};

OfficeDocumentConverter::OfficeDocumentConverter(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{
    static const bool quitHooked = [] {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            for (OfficeDocumentConverter* converter : liveConverters())
                converter->stopProcess();
        });
        return true;
    }();
    Q_UNUSED(quitHooked);
    liveConverters().insert(this);
    m_deadline = new QTimer(this);
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        stopProcess();
        finish({ Status::timedOut, {} });
    });
}

OfficeDocumentConverter::~OfficeDocumentConverter()
{
    liveConverters().remove(this);
    stopProcess();
    releaseSlot(m_slot);
    removeInBackground(m_workFolder);
}

bool OfficeDocumentConverter::handles(const QString& extension)
{
    return !packageFor(extension).isEmpty();
}

QString OfficeDocumentConverter::packageFor(const QString& extension)
{
    static const QHash<QString, QString> packages = [] {
        QHash<QString, QString> table;
        for (const char* kind : { "doc", "docx", "odt", "rtf", "pages" })
            table.insert(QString::fromLatin1(kind), QStringLiteral("libreoffice-writer-nogui"));
        for (const char* kind : { "xls", "xlsx", "ods", "csv", "numbers" })
            table.insert(QString::fromLatin1(kind), QStringLiteral("libreoffice-calc-nogui"));
        for (const char* kind : { "ppt", "pptx", "odp", "key" })
            table.insert(QString::fromLatin1(kind), QStringLiteral("libreoffice-impress-nogui"));
        return table;
    }();
    return packages.value(extension.toLower());
}

void OfficeDocumentConverter::setTimeLimit(std::chrono::milliseconds limit)
{
    g_timeLimit = limit;
}

std::chrono::milliseconds OfficeDocumentConverter::timeLimit()
{
    return g_timeLimit;
}

void OfficeDocumentConverter::start()
{
    m_slot = acquireSlot();
    PreviewWork::run(
        this,
        [path = m_path, slot = m_slot] {
            Prepared prepared;
            prepared.key = PreviewCache::keyFor(path).value_or(QString());
            if (prepared.key.isEmpty())
                return prepared;
            PreviewCache cache;
            prepared.cached = cache.find(prepared.key, QStringLiteral("pdf"));
            if (prepared.cached)
                return prepared;
            prepared.program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
            if (prepared.program.isEmpty())
                return prepared;
            prepared.profile = profileFolder(slot);
            if (prepareProfile(prepared.profile))
                prepared.workFolder = cache.makeWorkFolder();
            return prepared;
        },
        [this](const Prepared& prepared) { launch(prepared); });
}

void OfficeDocumentConverter::launch(const Prepared& prepared)
{
    m_key = prepared.key;
    m_workFolder = prepared.workFolder;
    if (prepared.cached) {
        finish({ Status::converted, *prepared.cached });
        return;
    }
    if (m_key.isEmpty() || (!prepared.program.isEmpty() && m_workFolder.isEmpty())) {
        finish({ Status::failed, {} });
        return;
    }
    if (prepared.program.isEmpty()) {
        finish({ Status::notInstalled, {} });
        return;
    }

    m_process = new QProcess(this);
    m_process->setProgram(prepared.program);
    m_process->setArguments({ QStringLiteral("-env:UserInstallation=")
            + QUrl::fromLocalFile(prepared.profile).toString(QUrl::FullyEncoded),
        QStringLiteral("--headless"), QStringLiteral("--invisible"), QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"), QStringLiteral("--norestore"),
        QStringLiteral("--nolockcheck"), QStringLiteral("--convert-to"), QStringLiteral("pdf"),
        QStringLiteral("--outdir"), m_workFolder, QFileInfo(m_path).absoluteFilePath() });
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own: LibreOffice's launcher starts the office in a further process, and
    // killing the group reaches both.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::finished, this, &OfficeDocumentConverter::onProcessFinished);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            stopProcess();
            finish({ Status::failed, {} });
        }
    });
    m_process->start();
    m_pid = m_process->processId();
    m_deadline->start(g_timeLimit);
}

std::optional<qint64> OfficeDocumentConverter::processId() const
{
    if (!m_process || m_pid <= 0)
        return std::nullopt;
    return m_pid;
}

void OfficeDocumentConverter::onProcessFinished()
{
    m_deadline->stop();
    QProcess* process = std::exchange(m_process, nullptr);
    const bool clean = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
    process->deleteLater();
    // The group may have left something behind; it has no more business running. (A pid of 0
    // would name this program's own group.)
    if (m_pid > 0)
        ::kill(-pid_t(std::exchange(m_pid, 0)), SIGKILL);
    releaseSlot(std::exchange(m_slot, -1));
    if (!clean) {
        finish({ Status::failed, {} });
        return;
    }
    PreviewWork::run(
        this,
        [work = m_workFolder, key = m_key] {
            const QFileInfoList made
                = QDir(work).entryInfoList({ QStringLiteral("*.pdf") }, QDir::Files);
            std::optional<QString> stored;
            if (!made.isEmpty() && made.first().size() > 0)
                stored = PreviewCache().store(
                    key, QStringLiteral("pdf"), made.first().absoluteFilePath());
            QDir(work).removeRecursively();
            return stored;
        },
        [this](const std::optional<QString>& stored) {
            m_workFolder.clear();
            finish(stored ? Result { Status::converted, *stored } : Result { Status::failed, {} });
        });
}

void OfficeDocumentConverter::stopProcess()
{
    m_deadline->stop();
    if (!m_process)
        return;
    QProcess* process = std::exchange(m_process, nullptr);
    disconnect(process, nullptr, this, nullptr);
    const qint64 pid = std::exchange(m_pid, 0);
    if (pid > 0) {
        ::kill(-pid_t(pid), SIGKILL);
        // Before the child has made its group, the group does not exist yet.
        ::kill(pid_t(pid), SIGKILL);
    }
    // The process is reaped when its end is reported; until then it outlives the converter,
    // so nothing waits for it here.
    const int slot = std::exchange(m_slot, -1);
    process->setParent(QCoreApplication::instance());
    if (process->state() == QProcess::NotRunning) {
        releaseSlot(slot);
        process->deleteLater();
        return;
    }
    connect(process, &QProcess::finished, process, [process, slot] {
        releaseSlot(slot);
        process->deleteLater();
    });
}

void OfficeDocumentConverter::finish(Result result)
{
    if (m_done)
        return;
    m_done = true;
    releaseSlot(std::exchange(m_slot, -1));
    Q_EMIT finished(result);
}
