#include "Support/BuiltProgram.h"
#include "Support/RunUntil.h"
#include "Support/StoredClips.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// The real program on an X server of its own that goes away (a logout, a crashed display)
// while the drawer prepares the preview of a long nested HTML clip: the program ends by itself,
// not by a signal, and the copies it had read are in its history.

namespace {

// An X server that only this test's program uses, so the test can kill it.
class OwnXServer
{
public:
    OwnXServer()
    {
        m_process.start(QStringLiteral("Xvfb"),
            { "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset" });
        QByteArray number;
        static_cast<void>(runUntil(
            [&] {
                number += m_process.readAllStandardOutput();
                return number.contains('\n') || m_process.state() == QProcess::NotRunning;
            },
            60000));
        if (number.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~OwnXServer() { kill(); }

    // ":<number>", empty when the server did not start.
    const QString& display() const { return m_display; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), m_display);
        return environment;
    }

    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QString m_display;
};

// HTML nested some thousands of elements deep, about a quarter of a megabyte.
QByteArray nestedHtml()
{
    static const char* const opening[] = { "<div>", "<blockquote>", "<ul><li>", "<span>" };
    static const char* const closing[] = { "</div>", "</blockquote>", "</li></ul>", "</span>" };
    constexpr int depth = 16000;
    QByteArray html = "<html><body>";
    for (int i = 0; i < depth; ++i)
        html += opening[i % 4];
    html += "deep inside";
    for (int i = depth - 1; i >= 0; --i)
        html += closing[i % 4];
    return html + "</body></html>";
}

} // namespace

TEST(LostDisplayTest, LosingTheDisplayDuringARichPreviewEndsTheProgramWithItsCopiesStored)
{
    ASSERT_TRUE(QFileInfo(builtProgramPath()).isExecutable()) << qPrintable(builtProgramPath());
    OwnXServer server;
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start";
    QTemporaryDir data;
    const QString database = data.filePath(QStringLiteral("clips.sqlite"));
    const QString htmlFile = data.filePath(QStringLiteral("nested.html"));
    {
        QFile file(htmlFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(nestedHtml());
    }

    QProcessEnvironment environment = server.environment();
    environment.insert(QStringLiteral("VELLISENT_DATA_DIR"), data.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(builtProgramPath(), {});
    ASSERT_TRUE(program.waitForStarted(30000));
    // Copies made before the program watches the clipboard are not its to keep.
    ASSERT_TRUE(
        runUntil([&] { return programStarted(program.processId(), server.environment()); }, 60000));

    // Each copy as another application makes it, on the program's display.
    const auto copy = [&](QProcess& owner, const QStringList& arguments) {
        owner.setProcessEnvironment(server.environment());
        owner.start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/clipboard-owner"), arguments);
        return owner.waitForReadyRead(5000) && owner.readLine().trimmed() == "ready";
    };
    QProcess firstOwner;
    ASSERT_TRUE(copy(firstOwner, { "--text", "text/plain=copied before the loss" }));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return storedClipTexts(database).contains("copied before the loss"); }, 10000));
    QProcess htmlOwner;
    ASSERT_TRUE(copy(htmlOwner,
        { "--format", "text/html=" + htmlFile, "--text", "text/plain=deep inside the html" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedClipTexts(database).size() == 2; }, 10000));

    // The drawer opens on the newest clip and prepares its rich preview; the display goes.
    QProcess hotKey;
    hotKey.setProcessEnvironment(server.environment());
    hotKey.start(QStringLiteral("xdotool"), { "key", "super+shift+v" });
    ASSERT_TRUE(hotKey.waitForFinished(30000));
    ASSERT_TRUE(runUntil(
        [&] { return programDrawerWindow(program.processId(), true, server.environment()); },
        60000))
        << "the drawer did not open";
    server.kill();

    const bool ended = program.waitForFinished(15000);
    if (!ended)
        program.kill();
    const QByteArray said = program.readAllStandardError();
    ASSERT_TRUE(ended) << "still running after its display went: " << said.toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit)
        << "ended by a signal: " << said.toStdString();
    const QStringList stored = storedClipTexts(database);
    EXPECT_EQ(stored.size(), 2);
    EXPECT_TRUE(stored.contains("copied before the loss")) << stored.join('|').toStdString();
}
