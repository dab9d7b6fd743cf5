#pragma once

#include "Render/RenderCancel.h"

#include <QObject>
#include <QString>

#include <chrono>

// Turns one office document into a PDF with LibreOffice in headless mode, for the preview.
//
// The renderer starts LibreOffice and watches it (OfficeRequest.h): LibreOffice runs in the
// renderer's process group under the renderer's memory limit and its processor limit (the time
// limit), and the whole group is killed when the conversion runs past the wall-clock backstop (a
// few times the time limit), when its converter is destroyed (the selection moved
// on), when the renderer ends and when the program quits or dies. The request waits on a worker
// of its own; nothing ever waits for LibreOffice on the GUI thread. LibreOffice uses a profile
// folder of the program's own (one per conversion running at the same time, kept for later
// runs), prepared so that it never runs a document's macros and never loads what a document
// links to. The PDF is kept in the PreviewCache, so the same unchanged file converts once; so is
// a conversion that failed or ran out of processor time, so that selecting the file again shows
// why at once rather than trying for as long again, until the file changes. One that ran out of
// wall-clock time is not remembered: a busy machine, not the document, may have been the cause.
class OfficeDocumentConverter : public QObject
{
    Q_OBJECT

public:
    enum class Status { converted, notInstalled, timedOut, failed, rendererMissing };
    struct Result
    {
        Status status = Status::failed;
        // The PDF in the cache, when converted.
        QString pdfPath;
        // The failure was remembered from an earlier conversion of the unchanged file.
        bool remembered = false;
    };

    // The processor time a conversion may use (each of its processes has it as its limit).
    static constexpr std::chrono::milliseconds defaultTimeLimit { 30000 };
    // How many times the time limit a conversion may take on the wall clock, however busy the
    // machine: only a conversion that waits on nothing, using no processor time, meets it.
    static constexpr int wallBackstopFactor = 6;
    // The renderer's address-space limit while it converts, which LibreOffice inherits: about
    // three times what LibreOffice maps for a plain document.
    static constexpr qint64 memoryLimitBytes = 1536LL * 1024 * 1024;
    // The largest document converted: it is copied for LibreOffice, whose sandbox reads nothing
    // of the home.
    static constexpr qint64 maxDocumentBytes = 256LL * 1024 * 1024;

    explicit OfficeDocumentConverter(QString path, QObject* parent = nullptr);
    // Cancels a conversion still running: its renderer's group is killed, LibreOffice with it.
    ~OfficeDocumentConverter() override;

    // The office kinds, by lower-case file extension.
    static bool handles(const QString& extension);
    // The Debian package that reads a kind ("libreoffice-calc-nogui" for xlsx).
    static QString packageFor(const QString& extension);

    // The time limit of conversions started from now on (the default is defaultTimeLimit), and
    // their wall-clock backstop (zero: wallBackstopFactor times the limit).
    static void setTimeLimit(std::chrono::milliseconds limit,
        std::chrono::milliseconds backstop = std::chrono::milliseconds(0));
    static std::chrono::milliseconds timeLimit();
    static std::chrono::milliseconds wallBackstop();

    // Looks the document up in the cache and, when it is not there, has the renderer convert it.
    // finished() follows exactly once, unless the converter is destroyed first.
    void start();

Q_SIGNALS:
    void finished(const OfficeDocumentConverter::Result& result);

private:
    QString m_path;
    RenderCancel m_cancel;
    bool m_started = false;
};
