#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

class QProcess;
class QTimer;

// Turns one office document into a PDF with LibreOffice in headless mode, for the preview.
//
// LibreOffice runs as a child process in a process group of its own, so that killing the group
// takes down every process it started; nothing ever waits for it on the GUI thread. It uses a
// profile folder of the program's own (one per conversion running at the same time, kept for
// later runs), prepared so that it never runs a document's macros and never loads what a
// document links to. A conversion that runs past the time limit is killed, as is one whose
// converter is destroyed (the selection moved on) or that is still running when the program
// quits. The PDF is kept in the PreviewCache, so the same unchanged file converts once.
class OfficeDocumentConverter : public QObject
{
    Q_OBJECT

public:
    enum class Status { converted, notInstalled, timedOut, failed };
    struct Result
    {
        Status status = Status::failed;
        // The PDF in the cache, when converted.
        QString pdfPath;
    };

    static constexpr std::chrono::milliseconds defaultTimeLimit { 30000 };

    explicit OfficeDocumentConverter(QString path, QObject* parent = nullptr);
    ~OfficeDocumentConverter() override;

    // The office kinds, by lower-case file extension.
    static bool handles(const QString& extension);
    // The Debian package that reads a kind ("libreoffice-calc-nogui" for xlsx).
    static QString packageFor(const QString& extension);

    // The time limit of conversions started from now on; the default is defaultTimeLimit.
    static void setTimeLimit(std::chrono::milliseconds limit);
    static std::chrono::milliseconds timeLimit();

    // Looks the document up in the cache and, when it is not there, starts LibreOffice.
    // finished() follows exactly once, unless the converter is destroyed first.
    void start();

    // The running LibreOffice's process id, which is also its process group's.
    std::optional<qint64> processId() const;

Q_SIGNALS:
    void finished(const OfficeDocumentConverter::Result& result);

private:
    struct Prepared;
    void launch(const Prepared& prepared);
    void onProcessFinished();
    void stopProcess();
    void finish(Result result);

    QString m_path;
    QString m_key;
    QString m_workFolder;
    int m_slot = -1;
    QProcess* m_process = nullptr;
    // The running process's id, kept because the process forgets it once it has ended.
    qint64 m_pid = 0;
    QTimer* m_deadline = nullptr;
    bool m_done = false;
};
