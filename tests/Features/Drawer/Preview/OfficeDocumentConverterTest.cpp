#include "Features/Drawer/Preview/OfficeDocumentConverter.h"

#include "Features/Drawer/Preview/PreviewCache.h"
#include "Support/HostileMedia.h"
#include "Support/PeakMemory.h"
#include "Support/ProcessTable.h"
#include "Support/SavedEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// LibreOffice stood in for by scripts first on PATH, so each fault (a conversion that never
// ends, one that fails, none installed) can be made to happen; the real LibreOffice converts a
// hostile document here and is run by the drawer's end-to-end file preview test. Either way it
// is started by the renderer, in the renderer's process group.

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

// Appends the shell's process id to the log, as the test sees it: inside the renderer's PID
// namespace $$ is another number, but /proc is the test's, where "self" is read by the shell.
constexpr char kLogSelf[]
    = "read self rest < /proc/self/stat; echo $self >> \"$FAKE_SOFFICE_LOG\"\n";

// The short processor limit of the tests below, and a wall-clock backstop that no busy machine
// reaches before a converter that works on and on has used it, and a wait beyond that.
constexpr std::chrono::milliseconds kShortLimit { 1500 };
constexpr std::chrono::milliseconds kFarBackstop { 120000 };
constexpr int kBackstopWaitMs = int(kFarBackstop.count()) + 10000;

class OfficeDocumentConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("XDG_CACHE_HOME", dir.filePath(QStringLiteral("cache")).toUtf8());
        // The stand-ins and their log lie where the converting renderer's sandbox lets it run
        // and write: beside LibreOffice's profiles. (The real one is in /usr.)
        office = dir.filePath(QStringLiteral("cache/Vellisent/LibreOffice"));
        bin = office + QStringLiteral("/bin");
        QDir().mkpath(bin);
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
        // The log's path is written into the script: a warm renderer keeps the environment it
        // started with.
        script.write("#!/bin/sh\nFAKE_SOFFICE_LOG='" + log().toUtf8()
            + "'\nexport FAKE_SOFFICE_LOG\n" + kLogSelf + body + "\n");
        script.close();
        script.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH",
            (bin + (withSystem ? ":" + QString::fromUtf8(savedEnvironment.value("PATH")) : ""))
                .toUtf8());
    }

    QString log() const { return office + QStringLiteral("/soffice.log"); }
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
        return convertFile(document, timeoutMs);
    }
    OfficeDocumentConverter::Result convertFile(const QString& path, int timeoutMs = 20000)
    {
        OfficeDocumentConverter converter(path);
        QSignalSpy finished(&converter, &OfficeDocumentConverter::finished);
        converter.start();
        EXPECT_TRUE(finished.wait(timeoutMs));
        if (finished.isEmpty())
            return {};
        return finished.first().first().value<OfficeDocumentConverter::Result>();
    }

    SavedEnvironment savedEnvironment { "PATH", "XDG_CACHE_HOME" };
    QTemporaryDir dir;
    QString office;
    QString bin;
    QString document;
};

} // namespace

TEST_F(OfficeDocumentConverterTest, AConversionThatNeverEndsIsKilledWithItsWholeGroupAtTheLimit)
{
    // The launcher starts the office in a further process, as LibreOffice's own does, which
    // works on and on; a sleeping one is left to the wall-clock backstop (below).
    installFake(QByteArray("sh -c '") + kLogSelf + "while :; do :; done' &\nwait");
    OfficeDocumentConverter::setTimeLimit(kShortLimit, kFarBackstop);

    const OfficeDocumentConverter::Result result = convert(kBackstopWaitMs);

    EXPECT_EQ(result.status, Status::timedOut);
    const QList<qint64> pids = loggedPids();
    ASSERT_EQ(pids.size(), 2) << "the launcher and the process it started";
    for (const qint64 pid : pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessTable::isLiving(pid); }, 5000)) << pid;
}

TEST_F(OfficeDocumentConverterTest, DestroyingTheConverterKillsTheRunningConversion)
{
    installFake(QByteArray("sh -c '") + kLogSelf + "exec sleep 600' &\nwait");
    auto converter = std::make_unique<OfficeDocumentConverter>(document);
    QSignalSpy finished(converter.get(), &OfficeDocumentConverter::finished);
    converter->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return loggedPids().size() == 2; }, 10000));

    converter.reset();

    for (const qint64 pid : loggedPids())
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ProcessTable::isLiving(pid); }, 5000)) << pid;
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

TEST_F(OfficeDocumentConverterTest, AFailedConversionIsRememberedUntilTheFileChanges)
{
    struct Case
    {
        const char* name;
        QByteArray fake;
        Status expected;
        bool remembered;
        std::chrono::milliseconds backstop = kFarBackstop;
    };
    const Case cases[] = {
        // The wall clock may be the machine's doing (every core busy): tried again.
        { "waits past the wall-clock backstop", "sleep 600 &\nwait", Status::timedOut, false,
            std::chrono::milliseconds(2000) },
        // The processor time is the document's.
        { "runs out of processor time", "sh -c 'while :; do :; done' &\nwait $!", Status::timedOut,
            true },
        { "refuses the document", "exit 1", Status::failed, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeDocumentConverter::setTimeLimit(kShortLimit, c.backstop);
        QFile::remove(log());
        installFake(c.fake);
        {
            QFile file(document);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QByteArray("a document that ") + c.name);
        }
        const OfficeDocumentConverter::Result first = convert(kBackstopWaitMs);
        EXPECT_EQ(first.status, c.expected);
        EXPECT_FALSE(first.remembered);

        // Remembered: LibreOffice is not started again.
        const OfficeDocumentConverter::Result again = convert(kBackstopWaitMs);
        EXPECT_EQ(again.status, c.expected);
        EXPECT_EQ(again.remembered, c.remembered);
        EXPECT_EQ(loggedPids().size(), c.remembered ? 1 : 2);

        // A changed file is tried again.
        const qsizetype before = loggedPids().size();
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(" edited");
        file.close();
        const OfficeDocumentConverter::Result changed = convert(kBackstopWaitMs);
        EXPECT_EQ(changed.status, c.expected);
        EXPECT_FALSE(changed.remembered);
        EXPECT_EQ(loggedPids().size(), before + 1);
    }

    // What says nothing about the document is not remembered: LibreOffice installed later is
    // used at once.
    QFile::remove(bin + QStringLiteral("/soffice"));
    qputenv("PATH", bin.toUtf8());
    {
        QFile file(document);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("a document made before LibreOffice was installed");
    }
    EXPECT_EQ(convert().status, Status::notInstalled);
    installFake(R"(while [ $# -gt 0 ]; do
  case "$1" in --outdir) out="$2"; shift;; esac
  last="$1"; shift
done
name=$(basename "$last"); printf '%%PDF-1.4 fake' > "$out/${name%.*}.pdf")");
    EXPECT_EQ(convert().status, Status::converted);
}

// The real LibreOffice on a .docx of 2 MB whose one paragraph inflates to a gigabyte (where it
// took 3 GB and more): it runs in the renderer's group under the renderer's address-space limit,
// stays under it, ends one way or another within the time limit, and leaves nothing running.
TEST_F(OfficeDocumentConverterTest, LibreOfficeStaysUnderTheRenderersLimitOnAnInflatingDocument)
{
    const QString bomb = dir.filePath(QStringLiteral("minutes.docx"));
    ASSERT_TRUE(HostileMedia::writeInflatingDocx(bomb));
    const QString profiles = dir.filePath(QStringLiteral("cache/Vellisent/LibreOffice"));

    OfficeDocumentConverter converter(bomb);
    QSignalSpy finished(&converter, &OfficeDocumentConverter::finished);
    converter.start();
    qint64 peakKiB = 0;
    QSet<qint64> seen;
    const bool ended = QTest::qWaitFor(
        [&] {
            for (const qint64 pid : ProcessTable::mentioning(profiles)) {
                // Read before the process is counted as seen: it may end in between.
                const qint64 limit = ProcessTable::addressSpaceLimit(pid);
                if (!seen.contains(pid) && limit != -1) {
                    seen.insert(pid);
                    EXPECT_EQ(limit, OfficeDocumentConverter::memoryLimitBytes)
                        << "LibreOffice runs under the renderer's limit";
                    EXPECT_NE(ProcessTable::groupOf(pid), ::getpgrp());
                }
                peakKiB = std::max(peakKiB, peakmemory::peakKiB(pid));
            }
            return !finished.isEmpty();
        },
        int(OfficeDocumentConverter::defaultTimeLimit.count())
                * OfficeDocumentConverter::wallBackstopFactor
            + 10000);
    ASSERT_TRUE(ended);
    EXPECT_GE(seen.size(), 2) << "the launcher and soffice.bin were seen";
    EXPECT_LE(peakKiB * 1024, OfficeDocumentConverter::memoryLimitBytes);
    const auto result = finished.first().first().value<OfficeDocumentConverter::Result>();
    EXPECT_NE(result.status, Status::notInstalled);
    EXPECT_NE(result.status, Status::rendererMissing);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessTable::mentioning(profiles).isEmpty(); }, 5000))
        << "LibreOffice was left running";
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
