#include "Platform/LaunchAtLoginService.h"

#include "Utils/AppPaths.h"
#include "Utils/AtomicFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kNotInstalledMessage = QStringLiteral(
    "Launch at login is saved, but desktop registration requires running the installed program.");

// An installed program sits in a "bin" folder (the install rule puts it in <prefix>/bin); one
// started straight from a build folder does not, and registering that copy would make the next
// login start whatever happens to be built there.
bool isInstalledProgram(const QString& path)
{
    const QFileInfo info(path);
    return !path.isEmpty() && info.isAbsolute() && info.isFile() && info.isExecutable()
        && info.absoluteDir().dirName() == QStringLiteral("bin");
}

QByteArray entryContents(const QString& executablePath)
{
    QByteArray out;
    out += "[Desktop Entry]\n";
    out += "Type=Application\n";
    out += "Name=Vellisent\n";
    out += "Comment=Clipboard history in the system tray\n";
    out += "Exec=" + LaunchAtLoginService::execValue(executablePath).toUtf8() + "\n";
    // The installed hicolor icon, so session tools can show which program this is.
    out += "Icon=vellisent\n";
    out += "Terminal=false\n";
    out += "X-GNOME-Autostart-enabled=true\n";
    return out;
}

Result<QString, LaunchAtLoginError> registerEntry(const QString& executablePath)
{
    const QString path = LaunchAtLoginService::autostartEntryPath();
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) {
        return Result<QString, LaunchAtLoginError>::failure(
            { QStringLiteral("Could not create the folder %1.").arg(directory) });
    }
    // Session managers run whatever this file says: nobody else may rewrite it. A full disk
    // fails the change instead of leaving an empty entry behind.
    const auto written = AtomicFile::replace(path, entryContents(executablePath), 0644);
    if (!written) {
        return Result<QString, LaunchAtLoginError>::failure({ written.error() });
    }
    return QStringLiteral("Launch at login enabled.");
}

Result<QString, LaunchAtLoginError> unregisterEntry()
{
    const QString path = LaunchAtLoginService::autostartEntryPath();
    QFile file(path);
    // QFileInfo::exists follows links; a dangling link is still an entry to take away.
    if (QFileInfo(path).isSymLink() || file.exists()) {
        if (!file.remove()) {
            return Result<QString, LaunchAtLoginError>::failure({ file.errorString() });
        }
    }
    return QStringLiteral("Launch at login disabled.");
}

} // namespace

bool LaunchAtLoginService::runsInstalledProgram()
{
    return isInstalledProgram(QCoreApplication::applicationFilePath());
}

Result<QString, LaunchAtLoginError> LaunchAtLoginService::apply(bool enabled)
{
    return apply(enabled, QCoreApplication::applicationFilePath());
}

Result<QString, LaunchAtLoginError> LaunchAtLoginService::apply(
    bool enabled, const QString& executablePath)
{
    if (!isInstalledProgram(executablePath)) {
        return kNotInstalledMessage;
    }
    return enabled ? registerEntry(executablePath) : unregisterEntry();
}

QString LaunchAtLoginService::autostartEntryPath()
{
    return AppPaths::configHome() + QStringLiteral("/autostart/vellisent.desktop");
}

QString LaunchAtLoginService::execValue(const QString& executablePath)
{
    // Quoting rule first: inside double quotes, '"', '`', '$' and '\' take a backslash; '%'
    // would start a field code and is doubled.
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executablePath) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            quoted += u'\\';
            quoted += c;
        } else if (c == u'%') {
            quoted += QStringLiteral("%%");
        } else {
            quoted += c;
        }
    }
    quoted += u'"';

    // Then the string-value escapes, which readers undo before they parse the quoting.
    QString escaped;
    for (const QChar c : quoted) {
        switch (c.unicode()) {
        case '\\':
            escaped += QStringLiteral("\\\\");
            break;
        case '\n':
            escaped += QStringLiteral("\\n");
            break;
        case '\t':
            escaped += QStringLiteral("\\t");
            break;
        case '\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}
