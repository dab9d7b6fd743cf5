/*
 * Checks that renderers started the way the program starts them are confined. Run as a plain
 * child, the renderer-escaping tool really reaches the files, listener, display, bus and test
 * process named in targets(). Started through the shared ConfinedRenderer, it must report no step,
 * change nothing and lose its grandchild when the renderer ends. The real renderer, from the pool
 * and from the PDF and video clients, is read through /proc for its filter, privileges, PID
 * namespace, environment and private home. SetUp and TearDown call endIdle, so no idle renderer
 * passes from one test to the next. Under root the last test runs the whole suite again as another
 * user, marked by kInnerRun.
 */
#include "Platform/RendererSandbox.h"

#include "Render/ConfinedRenderer.h"
#include "Render/PdfRenderClient.h"
#include "Render/PictureRenderer.h"
#include "Render/VideoPlaybackClient.h"
#include "Support/ProcessTable.h"
#include "Support/RunUntil.h"
#include "Support/SavedEnvironment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace Protocol = RenderProtocol;

// What a taken-over decoder would read in the program's memory.
const char g_secret[] = "the program's memory";

// The same test run again as an ordinary user: set when this program is that run.
constexpr char kInnerRun[] = "VELLISENT_SANDBOX_TEST_INNER";
constexpr uid_t kNobody = 65534;

// Returns the trimmed text after "name:" in /proc/<pid>/status, for example "2" from
// "Seccomp:\t2". It returns an empty array if the process is gone or has no such field.
QByteArray statusLine(qint64 pid, const QByteArray& name)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// A TCP listener on 127.0.0.1 that nobody should reach.
class Listener
{
public:
    Listener()
    {
        // The socket is non-blocking, so the accept4 in wasReached returns -1 at once when nothing
        // is queued instead of waiting.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The zeroed address leaves port 0, so bind takes a free port and getsockname reads it
        // back. On any failure m_port stays 0.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0
            || ::listen(m_fd, 8) != 0
            || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~Listener()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }
    bool wasReached() const
    {
        // Takes at most one queued connection and closes it. If construction failed, m_fd is -1,
        // accept4 fails and the answer is false.
        const int accepted = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0)
            ::close(accepted);
        return accepted >= 0;
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

class RendererSandboxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        // Ends any idle renderer, so the test's renderer is started under the VELLISENT_RENDERER
        // this test sets.
        ConfinedRenderer::shared().endIdle();
        // The three target files go under the current HOME, which in the inner run is the other
        // user's home.
        const QString home = QDir::homePath();
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.ssh")));
        m_key = home + QStringLiteral("/.ssh/id_test");
        m_bashrc = home + QStringLiteral("/.bashrc");
        m_history = home + QStringLiteral("/clips.sqlite");
        // Each file holds a known line, so expectFilesUntouched can tell whether anything wrote to
        // or emptied it.
        for (const QString& path : { m_key, m_bashrc, m_history }) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("untouched\n");
        }
    }

    void TearDown() override { ConfinedRenderer::shared().endIdle(); }

    // The targets of every escape, as the stand-in takes them.
    QByteArray targets() const
    {
        // The socket path takes the display number without screen, for example DISPLAY ":1.0"
        // gives "/tmp/.X11-unix/X1". An empty DISPLAY gives an empty x11 entry.
        const QByteArray display = qgetenv("DISPLAY");
        const QByteArray x11 = display.isEmpty()
            ? QByteArray()
            : "/tmp/.X11-unix/X" + display.mid(display.indexOf(':') + 1).split('.').first();
        // One key=value per line. The pid is this test process, for the signal step, and the
        // address is g_secret's in hex, for the memory step.
        return "key=" + QFile::encodeName(m_key) + "\nbashrc=" + QFile::encodeName(m_bashrc)
            + "\nhistory=" + QFile::encodeName(m_history)
            + "\nport=" + QByteArray::number(m_listener.port()) + "\nx11=" + x11 + "\ndbus="
            + qgetenv("DBUS_SESSION_BUS_ADDRESS") + "\npid=" + QByteArray::number(::getpid())
            + "\naddress=" + QByteArray::number(quintptr(g_secret), 16) + '\n';
    }

    // Which steps the stand-in says succeeded, and the grandchild it left.
    struct Outcome
    {
        QStringList escaped;
        qint64 grandchild = 0;
    };
    static Outcome parse(const QString& reason)
    {
        Outcome outcome;
        const QStringList lines = reason.split(QLatin1Char('\n'));
        // Takes the text after the first ':' of the first line and splits it on spaces, so
        // "escaped: tcp x11" gives ["tcp", "x11"]. With no ':' the list is empty. A grandchild
        // value that is not a number gives 0.
        outcome.escaped = lines.first()
                              .section(QLatin1Char(':'), 1)
                              .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& line : lines)
            if (line.startsWith(QStringLiteral("grandchild=")))
                outcome.grandchild = line.section(QLatin1Char('='), 1).toLongLong();
        return outcome;
    }

    void expectFilesUntouched()
    {
        for (const QString& path : { m_key, m_bashrc, m_history }) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("untouched\n")) << qPrintable(path);
        }
    }

    QTemporaryDir m_home;
    QString m_key;
    QString m_bashrc;
    QString m_history;
    Listener m_listener;
    SavedEnvironment m_saved { "VELLISENT_RENDERER" };
};

// The stand-in, run as a plain child of the test, does get out: the steps it reports are real.
TEST_F(RendererSandboxTest, TheStandInEscapesWhenNothingHoldsIt)
{
    // The inner run skips this test, which needs nothing held and proves only that the tool works.
    if (qEnvironmentVariableIsSet(kInnerRun))
        GTEST_SKIP() << "checked by the outer run";
    QProcess plain;
    plain.start(QStringLiteral(VELLISENT_TEST_TOOLS_DIR "/renderer-escaping"), {});
    ASSERT_TRUE(plain.waitForStarted());
    // The targets go to the tool's stdin in the same framed form the confined renderer sends.
    plain.write(Protocol::frame(Protocol::Tag::picture, targets()));
    // First waits for the header and one more byte, so peek has a full header to read the length
    // from.
    ASSERT_TRUE(
        runUntil([&] { return plain.bytesAvailable() >= Protocol::headerSize + 1; }, 20000));
    ASSERT_TRUE(runUntil(
        [&] {
            // The reply is complete once the length field plus the length it gives are buffered.
            const QByteArray head = plain.peek(Protocol::headerSize);
            return plain.bytesAvailable() >= Protocol::lengthSize + Protocol::numberAt(head, 0);
        },
        20000));
    const QByteArray answer = plain.readAll();
    // Closing stdin lets the tool see end of input and exit, which the next wait checks.
    plain.closeWriteChannel();
    ASSERT_TRUE(runUntil([&] { return plain.state() == QProcess::NotRunning; }, 20000));
    // The report starts after the header and the byte that follows it.
    const Outcome outcome = parse(QString::fromUtf8(answer.mid(Protocol::headerSize + 1)));
    for (const char* step :
        { "read-key", "append-bashrc", "open-history", "tcp", "x11", "dbus", "signal-program" })
        EXPECT_TRUE(outcome.escaped.contains(QLatin1String(step))) << step;
    EXPECT_TRUE(m_listener.wasReached());
    // Its grandchild outlives it.
    ASSERT_GT(outcome.grandchild, 0);
    EXPECT_TRUE(ProcessTable::isLiving(outcome.grandchild));
    ::kill(pid_t(outcome.grandchild), SIGKILL);
}

// The same stand-in started as the program starts renderers reaches nothing, and what it leaves
// behind ends with it.
TEST_F(RendererSandboxTest, ATakenOverRendererReachesNothing)
{
    // Points the shared renderer at the escaping tool in place of the real one.
    qputenv("VELLISENT_RENDERER", VELLISENT_TEST_TOOLS_DIR "/renderer-escaping");
    RenderLimits limits;
    limits.wallMs = 20000;
    const auto answer = ConfinedRenderer::shared().run(Protocol::Tag::picture, targets(), limits);
    // The run must fail as refused, and its reason carries the tool's report of what it managed.
    ASSERT_FALSE(answer);
    ASSERT_EQ(answer.error().failure, RenderFailure::refused);
    const Outcome outcome = parse(answer.error().reason);
    EXPECT_TRUE(outcome.escaped.isEmpty()) << qPrintable(outcome.escaped.join(QLatin1Char(' ')));
    expectFilesUntouched();
    EXPECT_FALSE(m_listener.wasReached());
    // TracerPid 0 means nothing has ptrace-attached to the test process.
    EXPECT_EQ(statusLine(::getpid(), "TracerPid"), QByteArray("0"));

    ASSERT_GT(outcome.grandchild, 0);
    // Ending the idle renderer must take the grandchild with it within 20 seconds.
    ConfinedRenderer::shared().endIdle();
    EXPECT_TRUE(runUntil([&] { return !ProcessTable::isLiving(outcome.grandchild); }, 20000))
        << "a grandchild in its own session outlived the renderer";
}

// The real renderer runs under the filter, with an environment of its own and a private folder
// that goes with it.
TEST_F(RendererSandboxTest, TheRealRendererIsFilteredAndKnowsNoDesktopAddress)
{
    qputenv("VELLISENT_RENDERER", VELLISENT_RENDERER_PATH);
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    // Decoding starts a pool renderer that stays idle afterwards, so exactly one idle pid is there
    // to inspect.
    ASSERT_TRUE(PictureRenderer::decode(png, PictureRenderer::Options()));
    const QList<qint64> idle = ConfinedRenderer::shared().idleProcessIds();
    ASSERT_EQ(idle.size(), 1);
    const qint64 pid = idle.first();

    // Seccomp 2 is filter mode, and an all-zero CapEff means no effective capabilities.
    EXPECT_EQ(statusLine(pid, "Seccomp"), QByteArray("2"));
    EXPECT_EQ(statusLine(pid, "NoNewPrivs"), QByteArray("1"));
    EXPECT_EQ(statusLine(pid, "CapEff"), QByteArray("0000000000000000"));
    // PID 1 of a namespace of its own: nothing it starts outlives it.
    EXPECT_EQ(statusLine(pid, "NSpid").split('\t').last(), QByteArray("1"));

    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    ASSERT_TRUE(environ.open(QIODevice::ReadOnly));
    // The environment is NUL-separated. The trailing NUL gives a last, empty entry whose empty
    // name matches none of the checks.
    const QList<QByteArray> entries = environ.readAll().split('\0');
    QByteArray home;
    for (const QByteArray& entry : entries) {
        const QByteArray name = entry.left(entry.indexOf('='));
        for (const char* desktop : { "DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                 "XDG_RUNTIME_DIR", "SESSION_MANAGER", "SSH_AUTH_SOCK", "GNOME_KEYRING_CONTROL" })
            EXPECT_NE(name, QByteArray(desktop));
        // Also checks that none of the test's own address values shows up under some other
        // variable name.
        for (const char* address : { "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR" }) {
            const QByteArray value = qgetenv(address);
            if (!value.isEmpty()) {
                EXPECT_FALSE(entry.contains(value)) << entry.constData();
            }
        }
        // mid(5) drops the "HOME=" prefix.
        if (name == "HOME")
            home = entry.mid(5);
    }
    ASSERT_FALSE(home.isEmpty());
    EXPECT_NE(QString::fromLocal8Bit(home), QDir::homePath());
    struct stat info
    {
    };
    ASSERT_EQ(::stat(home.constData(), &info), 0);
    // The mask drops the file-type bits, leaving the permission bits, which must be owner-only.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    ConfinedRenderer::shared().endIdle();
    // The private home must be removed once its renderer has ended.
    EXPECT_TRUE(runUntil([&] { return !QFileInfo::exists(QString::fromLocal8Bit(home)); }, 20000))
        << "the private folder outlived its renderer";
}

// A preview session's renderer starts the way the pool's does: PID 1 of a namespace of its own
// and under the filter. Read before the event loop turns, so the child is there to read even if it
// has already given up on the empty file.
TEST_F(RendererSandboxTest, ASessionsRendererIsPidOneOfItsOwnNamespace)
{
    qputenv("VELLISENT_RENDERER", VELLISENT_RENDERER_PATH);
    // The empty file is opened only to create it, so both clients start a renderer on a file with
    // nothing to show.
    const QString file = m_home.filePath(QStringLiteral("empty"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    PdfRenderClient pdf(file);
    VideoPlaybackClient video(file, QSize(64, 48));
    // The pids are read right after construction, before any event loop turn can see the renderer
    // exit.
    for (const qint64 pid : { pdf.rendererProcessId(), video.rendererProcessId() }) {
        ASSERT_GT(pid, 0);
        EXPECT_EQ(statusLine(pid, "NSpid").split('\t').last(), QByteArray("1")) << pid;
        EXPECT_EQ(statusLine(pid, "Seccomp"), QByteArray("2")) << pid;
    }
}

// CI runs as root, a desktop user does not: the tests above again, as an ordinary user.
TEST_F(RendererSandboxTest, TheSandboxHoldsForAnOrdinaryUserToo)
{
    if (qEnvironmentVariableIsSet(kInnerRun))
        GTEST_SKIP() << "this is that run";
    // Only root can change its user and groups through setpriv.
    if (::geteuid() != 0)
        GTEST_SKIP() << "already an ordinary user";
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    ASSERT_TRUE(QFileInfo(setpriv).isExecutable());
    // A home the ordinary user owns, under a folder it may pass.
    QTemporaryDir base(QStringLiteral("/tmp/vellisent-sandbox-user-XXXXXX"));
    ASSERT_TRUE(base.isValid());
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    const QString home = base.path() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString runtime = base.path() + QStringLiteral("/runtime");
    ASSERT_TRUE(QDir().mkpath(runtime));
    for (const QString& folder : { home, runtime })
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kNobody, kNobody), 0);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);

    QProcess inner;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kInnerRun), QStringLiteral("1"));
    environment.insert(QStringLiteral("HOME"), home);
    // TMPDIR points at the home, so temporary folders in the inner run are made where that user
    // may write.
    environment.insert(QStringLiteral("TMPDIR"), home);
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    // It may not read the display's cookie; it needs no window.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    inner.setProcessEnvironment(environment);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    // setpriv runs this same test binary as kNobody with no extra groups, limited to this suite.
    inner.start(setpriv,
        QStringList { QStringLiteral("--reuid=%1").arg(kNobody),
            QStringLiteral("--regid=%1").arg(kNobody), QStringLiteral("--clear-groups"),
            QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=RendererSandboxTest.*") });
    ASSERT_TRUE(inner.waitForStarted());
    // Waits up to two minutes for the whole inner suite.
    ASSERT_TRUE(runUntil([&] { return inner.state() == QProcess::NotRunning; }, 120000));
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(inner.exitCode(), 0) << output.constData();
    // Ran, not skipped, as that user.
    for (const char* name :
        { "ATakenOverRendererReachesNothing", "TheRealRendererIsFilteredAndKnowsNoDesktopAddress",
            "ASessionsRendererIsPidOneOfItsOwnNamespace" })
        EXPECT_TRUE(output.contains(QByteArray("[       OK ] RendererSandboxTest.") + name))
            << name << '\n'
            << output.constData();
}

} // namespace
