#include "Render/Child/OfficeSupervisor.h"

#include "Render/OfficeRequest.h"
#include "Render/RenderProtocol.h"
#include "Support/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

// The renderer's side of a conversion, run in the test's own process with LibreOffice stood in
// for by scripts: what it is asked to run, how its end is answered, and that nothing it leaves
// running outlives the request.

namespace {

namespace Protocol = RenderProtocol;

struct Answer
{
    Protocol::Tag tag = Protocol::Tag::failure;
    QByteArray body;
};

Answer split(const QByteArray& frame)
{
    EXPECT_GE(frame.size(), Protocol::headerSize);
    if (frame.size() < Protocol::headerSize)
        return {};
    EXPECT_EQ(Protocol::numberAt(frame, 0), quint32(frame.size() - Protocol::lengthSize));
    return { Protocol::Tag(quint8(frame.at(Protocol::lengthSize))),
        frame.mid(Protocol::headerSize) };
}

class OfficeSupervisorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(output());
        QFile source(document());
        ASSERT_TRUE(source.open(QIODevice::WriteOnly));
        source.write("a document");
    }

    QString output() const { return dir.filePath(QStringLiteral("out")); }
    QString document() const { return dir.filePath(QStringLiteral("report.docx")); }
    QString file(const QString& name) const { return dir.filePath(name); }

    // A converter running `body` under /bin/sh, which first writes its arguments, one a line.
    QString fake(const QByteArray& body) const
    {
        static int made = 0;
        const QString path = file(QStringLiteral("soffice-%1").arg(++made));
        QFile script(path);
        EXPECT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '"
            + QFile::encodeName(file(QStringLiteral("arguments"))) + "'\n" + body + "\n");
        script.close();
        script.setPermissions(
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    Answer convertWith(const QString& program)
    {
        return split(handleOffice(OfficeRequest::body(
            { program, file(QStringLiteral("profile")), document(), output() })));
    }

    QTemporaryDir dir;
};

// Writes a PDF named after the document into the folder after --outdir, as LibreOffice does.
const QByteArray kWritesPdf = R"(while [ $# -gt 0 ]; do
  case "$1" in --outdir) out="$2"; shift;; esac
  last="$1"; shift
done
name=$(basename "$last"); printf '%%PDF-1.4 fake' > "$out/${name%.*}.pdf")";

} // namespace

TEST_F(OfficeSupervisorTest, LibreOfficeIsRunHeadlessOnItsOwnProfileAndItsPdfNamed)
{
    const Answer answer = convertWith(fake(kWritesPdf));

    ASSERT_EQ(answer.tag, Protocol::Tag::converted);
    EXPECT_EQ(answer.body, "report.pdf");
    QFile arguments(file(QStringLiteral("arguments")));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = arguments.readAll().trimmed().split('\n');
    EXPECT_TRUE(lines.contains(
        "-env:UserInstallation=file://" + QFile::encodeName(file(QStringLiteral("profile")))));
    for (const QByteArray flag : { "--headless", "--norestore", "--nolockcheck", "--nodefault" })
        EXPECT_TRUE(lines.contains(flag)) << flag.constData();
    const qsizetype convert = lines.indexOf("--convert-to");
    ASSERT_GE(convert, 0);
    EXPECT_EQ(lines.value(convert + 1), "pdf");
    const qsizetype outdir = lines.indexOf("--outdir");
    ASSERT_GE(outdir, 0);
    EXPECT_EQ(lines.value(outdir + 1), QFile::encodeName(output()));
    EXPECT_EQ(lines.last(), QFile::encodeName(document()));
}

TEST_F(OfficeSupervisorTest, AConverterThatFailsOrMakesNothingIsRefusedWithItsReason)
{
    struct Case
    {
        const char* name;
        QString program;
        Protocol::Refusal code;
        QString reason;
    };
    const Case cases[] = {
        // How it ended is in the reason, for the program's log.
        { "exits with an error", fake("exit 1"), Protocol::Refusal::unreadable,
            QStringLiteral("LibreOffice could not read this document (exit status 1, after ") },
        { "killed by a signal", fake("kill -KILL $$"), Protocol::Refusal::unreadable,
            QStringLiteral("LibreOffice could not read this document (killed by signal 9 (KILL), "
                           "after ") },
        { "exits cleanly but makes no PDF", fake("exit 0"), Protocol::Refusal::unreadable,
            QStringLiteral("LibreOffice made no PDF of this document (after ") },
        { "cannot be run", file(QStringLiteral("missing")), Protocol::Refusal::unreadable,
            QStringLiteral("LibreOffice could not read this document (exit status 127, after ") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = convertWith(c.program);
        ASSERT_EQ(answer.tag, Protocol::Tag::failure);
        const auto failure = Protocol::parseFailure(answer.body);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->code, c.code);
        EXPECT_TRUE(failure->reason.startsWith(c.reason)) << qPrintable(failure->reason);
    }

    for (const QByteArray& malformed : { QByteArray(), QByteArray(3, '\0'),
             OfficeRequest::body({ fake("exit 0"), QString(), document(), output() }) }) {
        const Answer answer = split(handleOffice(malformed));
        ASSERT_EQ(answer.tag, Protocol::Tag::failure);
        EXPECT_EQ(Protocol::parseFailure(answer.body)->code, Protocol::Refusal::badRequest);
    }
}

TEST_F(OfficeSupervisorTest, WhatTheLauncherLeavesRunningEndsWithTheRequest)
{
    // The launcher hands the work to a process of its own that would run on, as LibreOffice's
    // oosplash hands it to soffice.bin, and ends without waiting for it.
    const QString leftover = file(QStringLiteral("leftover"));
    const Answer answer = convertWith(fake(kWritesPdf + "\n(sleep 600 & echo $! > '"
        + QFile::encodeName(leftover) + "'; wait) &\nsleep 0.2\nexit 0"));

    EXPECT_EQ(answer.tag, Protocol::Tag::converted);
    QFile pid(leftover);
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    const qint64 sleeper = pid.readAll().trimmed().toLongLong();
    ASSERT_GT(sleeper, 0);
    EXPECT_FALSE(ProcessTable::isLiving(sleeper)) << "the left-over process runs on";
}

TEST_F(OfficeSupervisorTest, AConverterThatUsesTheWholeProcessorLimitIsToldApartFromAFailure)
{
    // LibreOffice inherits the renderer's soft limit; this process stands in for the renderer,
    // with a limit a little beyond what it used, which the converter, busy on and on, meets.
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_CPU, &saved), 0);
    rusage self {};
    ::getrusage(RUSAGE_SELF, &self);
    const rlimit tight { rlim_t(self.ru_utime.tv_sec + self.ru_stime.tv_sec + 2), saved.rlim_max };
    ASSERT_EQ(::setrlimit(RLIMIT_CPU, &tight), 0);
    // Its office process catches SIGXCPU and aborts, and the launcher tells a status.
    const Answer spent = convertWith(fake("sh -c 'while :; do :; done' &\nwait\nexit 134"));
    // The converter's processor time is this process's children's from now on: the next
    // conversion, which fails at once, is not taken for one that ran out of it.
    const Answer failed = convertWith(fake("exit 1"));
    ASSERT_EQ(::setrlimit(RLIMIT_CPU, &saved), 0);

    ASSERT_EQ(spent.tag, Protocol::Tag::failure);
    const auto outOfTime = Protocol::parseFailure(spent.body);
    ASSERT_TRUE(outOfTime);
    EXPECT_EQ(outOfTime->code, Protocol::Refusal::tooLarge);
    EXPECT_TRUE(outOfTime->reason.startsWith(
        QStringLiteral("LibreOffice ran out of processor time on this document (exit status 134")))
        << qPrintable(outOfTime->reason);
    ASSERT_EQ(failed.tag, Protocol::Tag::failure);
    EXPECT_EQ(Protocol::parseFailure(failed.body)->code, Protocol::Refusal::unreadable);
}
