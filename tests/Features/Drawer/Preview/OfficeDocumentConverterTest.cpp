#include "Features/Drawer/Preview/OfficeDocumentConverter.h"

#include "Features/Drawer/Preview/PreviewCache.h"
#include "Support/SavedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

// LibreOffice stood in for by scripts first on PATH, so each fault (a conversion that never
// ends, one that fails, none installed) can be made to happen; the real LibreOffice is run by
// the drawer's end-to-end file preview test.

namespace {

// The permission bits of a file or folder as the file system holds them.
unsigned modeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : ~0u;
}

using Status = OfficeDocumentConverter::Status;

// Whether a process is gone: no such process, or a zombie waiting for a parent that is not
// this program (the group's grandchildren end up with whatever reaps orphans here).
bool processGone(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.mid(close + 2, 1) == "Z";
}

class OfficeDocumentConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        bin = dir.filePath(QStringLiteral("bin"));
        QDir().mkpath(bin);
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("FAKE_SOFFICE_LOG", log().toUtf8());
        document = dir.filePath(QStringLiteral("report.docx"));
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not really a document");
    }
    void TearDown() override
    {
        OfficeDocumentConverter::setTimeLimit(OfficeDocumentConverter::defaultTimeLimit);
    }

    // Puts a soffice first on PATH (alone, without withSystem) running `body` under /bin/sh. Every
    // run appends its own process id to the log.
    void installFake(const QByteArray& body, bool withSystem = true)
    {
        const QString path = bin + QStringLiteral("/soffice");
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ >> \"$FAKE_SOFFICE_LOG\"\n" + body + "\n");
        script.close();
        script.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH",
            (bin + (withSystem ? ":" + QString::fromUtf8(savedEnvironment.value("PATH")) : ""))
                .toUtf8());
    }

    QString log() const { return dir.filePath(QStringLiteral("soffice.log")); }
    QList<qint64> loggedPids() const
    {
        QFile file(log());
        QList<qint64> pids;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.trimmed().isEmpty())
                    pids.append(line.trimmed().toLongLong());
        return pids;
    }

    // Runs one conversion to its end.
    OfficeDocumentConverter::Result convert(int timeoutMs = 20000)
    {
        OfficeDocumentConverter converter(document);
        QSignalSpy finished(&converter, &OfficeDocumentConverter::finished);
        converter.start();
        EXPECT_TRUE(finished.wait(timeoutMs));
        if (finished.isEmpty())
            return {};
        return finished.first().first().value<OfficeDocumentConverter::Result>();
    }

    SavedEnvironment savedEnvironment { "PATH", "XDG_CACHE_HOME", "FAKE_SOFFICE_LOG" };
    QTemporaryDir dir;
    QString bin;
    QString document;
};

} // namespace

TEST_F(OfficeDocumentConverterTest, AConversionThatNeverEndsIsKilledWithItsWholeGroupAtTheLimit)
{
    // The launcher starts the office in a further process, as LibreOffice's own does.
    installFake("sleep 600 &\necho $! >> \"$FAKE_SOFFICE_LOG\"\nwait");
    OfficeDocumentConverter::setTimeLimit(std::chrono::milliseconds(1500));

    const OfficeDocumentConverter::Result result = convert();

    EXPECT_EQ(result.status, Status::timedOut);
    const QList<qint64> pids = loggedPids();
    ASSERT_EQ(pids.size(), 2) << "the launcher and the process it started";
    for (const qint64 pid : pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 5000)) << pid;
}

TEST_F(OfficeDocumentConverterTest, DestroyingTheConverterKillsTheRunningConversion)
{
    installFake("sleep 600 &\necho $! >> \"$FAKE_SOFFICE_LOG\"\nwait");
    auto converter = std::make_unique<OfficeDocumentConverter>(document);
    QSignalSpy finished(converter.get(), &OfficeDocumentConverter::finished);
    converter->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedPids().size() == 2; }, 10000));
    ASSERT_TRUE(converter->processId());

    converter.reset();

    for (const qint64 pid : loggedPids())
        EXPECT_TRUE(QTest::qWaitFor([&] { return processGone(pid); }, 5000)) << pid;
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(OfficeDocumentConverterTest, APdfIsCachedPrivatelyAndTheSameFileIsNotConvertedAgain)
{
    // Writes a PDF named after the document into the folder after --outdir, as LibreOffice does.
    installFake(R"(while [ $# -gt 0 ]; do
  case "$1" in --outdir) out="$2"; shift;; esac
  last="$1"; shift
done
name=$(basename "$last"); printf '%%PDF-1.4 fake' > "$out/${name%.*}.pdf")");

    const OfficeDocumentConverter::Result first = convert();
    ASSERT_EQ(first.status, Status::converted);
    EXPECT_TRUE(first.pdfPath.startsWith(PreviewCache::defaultDirectory() + "/"));
    EXPECT_EQ(modeOf(first.pdfPath), 0600u);
    for (const QString& folder :
        { PreviewCache::defaultDirectory(), QFileInfo(PreviewCache::defaultDirectory()).path() })
        EXPECT_EQ(modeOf(folder), 0700u) << qPrintable(folder);
    // Nothing of the work is left beside the entry.
    EXPECT_EQ(QDir(PreviewCache::defaultDirectory())
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                  .size(),
        1);

    const OfficeDocumentConverter::Result again = convert();
    EXPECT_EQ(again.status, Status::converted);
    EXPECT_EQ(again.pdfPath, first.pdfPath);
    EXPECT_EQ(loggedPids().size(), 1) << "the second preview came from the cache";

    // A changed file is converted anew.
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(" edited");
    file.close();
    EXPECT_EQ(convert().status, Status::converted);
    EXPECT_EQ(loggedPids().size(), 2);
}

TEST_F(OfficeDocumentConverterTest, FailuresAndAMissingLibreOfficeAreTold)
{
    struct Case
    {
        const char* name;
        std::optional<QByteArray> fake; // none: no soffice on PATH at all
        Status expected;
    };
    const Case cases[] = {
        { "not installed", std::nullopt, Status::notInstalled },
        { "exits with an error", QByteArray("exit 1"), Status::failed },
        { "exits cleanly but makes no PDF", QByteArray("exit 0"), Status::failed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(bin + QStringLiteral("/soffice"));
        if (c.fake)
            installFake(*c.fake);
        else
            qputenv("PATH", bin.toUtf8());
        EXPECT_EQ(convert().status, c.expected);
    }
}

TEST(OfficeDocumentConverterKindsTest, EveryOfficeKindNamesThePackageThatReadsIt)
{
    const std::pair<const char*, const char*> kinds[] = {
        { "doc", "libreoffice-writer-nogui" },
        { "DOCX", "libreoffice-writer-nogui" },
        { "odt", "libreoffice-writer-nogui" },
        { "rtf", "libreoffice-writer-nogui" },
        { "pages", "libreoffice-writer-nogui" },
        { "xls", "libreoffice-calc-nogui" },
        { "xlsx", "libreoffice-calc-nogui" },
        { "ods", "libreoffice-calc-nogui" },
        { "csv", "libreoffice-calc-nogui" },
        { "numbers", "libreoffice-calc-nogui" },
        { "ppt", "libreoffice-impress-nogui" },
        { "pptx", "libreoffice-impress-nogui" },
        { "odp", "libreoffice-impress-nogui" },
        { "key", "libreoffice-impress-nogui" },
        { "pdf", "" },
        { "txt", "" },
        { "mp4", "" },
    };
    for (const auto& [extension, package] : kinds) {
        EXPECT_EQ(OfficeDocumentConverter::packageFor(QString::fromLatin1(extension)),
            QString::fromLatin1(package))
            << extension;
        EXPECT_EQ(OfficeDocumentConverter::handles(QString::fromLatin1(extension)), *package != 0);
    }
}
