#include "Features/Drawer/Preview/OfficeDocumentConverter.h"

#include "Features/Drawer/Preview/PreviewCache.h"
#include "Features/Drawer/Preview/PreviewWork.h"
#include "Render/OfficeConversionClient.h"
#include "Utils/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(previewLog, "Vellisent.preview", QtInfoMsg)

std::atomic<qint64> g_timeLimitMs { OfficeDocumentConverter::defaultTimeLimit.count() };
// Zero: wallBackstopFactor times the time limit.
std::atomic<qint64> g_backstopMs { 0 };

// Profile folders in use: two LibreOffice processes on one profile would hand the second
// conversion to the first and quit, so every conversion running at a time has its own. A slot
// is taken on the GUI thread and given back by the worker once its renderer has ended.
std::mutex g_slotsMutex;
QSet<int> g_busySlots;

int acquireSlot()
{
    const std::lock_guard lock(g_slotsMutex);
    int slot = 0;
    while (g_busySlots.contains(slot))
        ++slot;
    g_busySlots.insert(slot);
    return slot;
}

void releaseSlot(int slot)
{
    const std::lock_guard lock(g_slotsMutex);
    g_busySlots.remove(slot);
}

QString officeRoot()
{
    return AppPaths::cacheHome() + QStringLiteral("/Vellisent/LibreOffice");
}

QString profileFolder(int slot)
{
    return officeRoot() + QStringLiteral("/profile-") + QString::number(slot);
}

// The folder one conversion works in: the document's copy goes in, the PDF comes out. It lies
// beside the profiles, the only place of the program's that the converting renderer may write.
QString makeWorkFolder()
{
    if (!AppPaths::ensureDirectory(officeRoot()))
        return {};
    QTemporaryDir work(officeRoot() + QStringLiteral("/work-XXXXXX"));
    if (!work.isValid())
        return {};
    work.setAutoRemove(false);
    return work.path();
}

// The document, copied into the work folder (its sandbox lets LibreOffice read nothing of the
// home), under a name that keeps its kind. Empty when it is too large or unreadable.
QString copyInto(const QString& work, const QString& path)
{
    const QFileInfo source(path);
    if (!source.isFile() || source.size() > OfficeDocumentConverter::maxDocumentBytes)
        return {};
    const QString suffix = source.suffix().toLower();
    const QString copy = work + QStringLiteral("/document")
        + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    return QFile::copy(path, copy) ? copy : QString();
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

using Status = OfficeDocumentConverter::Status;
using Result = OfficeDocumentConverter::Result;

// The note a failed conversion leaves in the cache: the status's number.
const QString kFailureExtension = QStringLiteral("failed");

std::optional<Status> rememberedFailure(const PreviewCache& cache, const QString& key)
{
    const std::optional<QString> note = cache.find(key, kFailureExtension);
    if (!note)
        return std::nullopt;
    QFile file(*note);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(16).trimmed();
    if (bytes == QByteArray::number(int(Status::timedOut)))
        return Status::timedOut;
    if (bytes == QByteArray::number(int(Status::failed)))
        return Status::failed;
    return std::nullopt;
}

// The conversion itself, on a worker: the cache first, then the renderer, which is killed with
// LibreOffice when `cancel` is set.
Result convert(const QString& path, int slot, std::chrono::milliseconds limit,
    std::chrono::milliseconds backstop, const RenderCancel& cancel)
{
    const std::optional<QString> key = PreviewCache::keyFor(path);
    if (!key)
        return { Status::failed, {} };
    PreviewCache cache;
    if (const std::optional<QString> cached = cache.find(*key, QStringLiteral("pdf")))
        return { Status::converted, *cached };
    if (const std::optional<Status> failure = rememberedFailure(cache, *key))
        return { *failure, {}, true };
    const QString program = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (program.isEmpty())
        return { Status::notInstalled, {} };
    const QString profile = profileFolder(slot);
    if (!prepareProfile(profile))
        return { Status::failed, {} };
    const QString work = makeWorkFolder();
    if (work.isEmpty())
        return { Status::failed, {} };
    const QString document = copyInto(work, path);
    if (document.isEmpty()) {
        QDir(work).removeRecursively();
        return { Status::failed, {} };
    }
    const QString output = work + QStringLiteral("/pdf");
    QDir().mkpath(output);

    RenderLimits limits;
    // The limit is processor time, which LibreOffice inherits: a machine whose every core is
    // busy stretches the wall-clock time of a conversion, not what the document costs. The wall
    // clock is only a loose backstop for a conversion that waits on nothing.
    limits.cpuSeconds = int(std::max<qint64>(1, (limit.count() + 999) / 1000));
    limits.wallMs = int(backstop.count());
    limits.addressSpaceBytes = OfficeDocumentConverter::memoryLimitBytes;
    limits.maxAnswerBytes = 4096;
    limits.writableFolders = { officeRoot() };
    // LibreOffice's pipe to itself, which it makes in /tmp whatever TMPDIR says.
    limits.socketFolders = { QStringLiteral("/tmp") };
    const auto answer
        = OfficeConversionClient::convert({ program, profile, document, output }, limits, cancel);

    Result result { Status::failed, {} };
    bool remember = false;
    if (answer.ok()) {
        const QFileInfo made(output + QLatin1Char('/') + answer.value());
        if (made.isFile() && !made.isSymLink() && made.size() > 0) {
            if (const std::optional<QString> stored
                = cache.store(*key, QStringLiteral("pdf"), made.absoluteFilePath()))
                result = { Status::converted, *stored };
        }
    } else {
        const RenderError& error = answer.error();
        qCWarning(previewLog, "The conversion of an office document failed (%d): %s",
            int(error.failure),
            error.failure == RenderFailure::timedOut && !error.processorLimit
                ? "it ran past the wall-clock backstop"
                : qUtf8Printable(error.reason));
        switch (error.failure) {
        case RenderFailure::timedOut:
            result.status = Status::timedOut;
            // The processor limit is the document's doing; the wall clock may be the machine's
            // (every core busy), and the next selection tries again.
            remember = error.processorLimit;
            break;
        case RenderFailure::refused:
            // LibreOffice used the whole processor allowance.
            if (error.code == RenderProtocol::Refusal::tooLarge)
                result.status = Status::timedOut;
            remember = true;
            break;
        case RenderFailure::outOfMemory:
            remember = true;
            break;
        case RenderFailure::rendererMissing:
            result.status = Status::rendererMissing;
            break;
        // Not the document's doing: the next selection tries again.
        case RenderFailure::stopped:
        case RenderFailure::cancelled:
        case RenderFailure::malformed:
            break;
        }
    }
    QDir(work).removeRecursively();
    if (remember && !cancel.isCancelled())
        cache.storeBytes(*key, kFailureExtension, QByteArray::number(int(result.status)));
    return result;
}

} // namespace

OfficeDocumentConverter::OfficeDocumentConverter(QString path, QObject* parent)
    : QObject(parent)
    , m_path(std::move(path))
{ }

OfficeDocumentConverter::~OfficeDocumentConverter()
{
    m_cancel.cancel();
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

void OfficeDocumentConverter::setTimeLimit(
    std::chrono::milliseconds limit, std::chrono::milliseconds backstop)
{
    g_timeLimitMs = limit.count();
    g_backstopMs = backstop.count();
}

std::chrono::milliseconds OfficeDocumentConverter::timeLimit()
{
    return std::chrono::milliseconds(g_timeLimitMs.load());
}

std::chrono::milliseconds OfficeDocumentConverter::wallBackstop()
{
    const qint64 backstop = g_backstopMs.load();
    return std::chrono::milliseconds(
        backstop > 0 ? backstop : timeLimit().count() * wallBackstopFactor);
}

void OfficeDocumentConverter::start()
{
    if (std::exchange(m_started, true))
        return;
    const int slot = acquireSlot();
    PreviewWork::run(
        this, PreviewWork::conversionPool(),
        [path = m_path, slot, limit = timeLimit(), backstop = wallBackstop(), cancel = m_cancel] {
            Result result = convert(path, slot, limit, backstop, cancel);
            // The renderer, and LibreOffice in its group, are gone by now.
            releaseSlot(slot);
            return result;
        },
        [this](const Result& result) { Q_EMIT finished(result); });
}
