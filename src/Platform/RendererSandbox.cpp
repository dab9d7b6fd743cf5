#include "Platform/RendererSandbox.h"

#include "Platform/GstRegistryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <linux/close_range.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <mutex>
#include <sched.h>
#include <seccomp.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

Q_LOGGING_CATEGORY(sandboxLog, "Vellisent.sandbox", QtInfoMsg)

// Landlock's later rights and fields, which this system's kernel headers may predate.
constexpr quint64 kFsTruncate = 1ULL << 14;
constexpr quint64 kFsIoctlDev = 1ULL << 15;
constexpr quint64 kNetBindTcp = 1ULL << 0;
constexpr quint64 kNetConnectTcp = 1ULL << 1;
constexpr quint64 kScopeAbstractUnixSocket = 1ULL << 0;
constexpr quint64 kScopeSignal = 1ULL << 1;

struct LandlockRuleset
{
    quint64 handledAccessFs = 0;
    quint64 handledAccessNet = 0;
    quint64 scoped = 0;
};

constexpr quint64 kFsReadOnly
    = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// The rights a rule on a file (not a folder) may carry.
constexpr quint64 kFsFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE
    | LANDLOCK_ACCESS_FS_READ_FILE | kFsTruncate | kFsIoctlDev;

constexpr int kNamespaces = CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET | CLONE_NEWIPC | CLONE_NEWNS
    | CLONE_NEWUTS | CLONE_NEWCGROUP;

// The child's own record of what it entered (each child has its copy after the fork): the
// namespaces made when forkIntoNamespaces forked it, -1 when another fork made it.
int g_madeAtFork = -1;
bool g_newPidNamespace = false;

int landlockAbi()
{
    const long abi
        = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return abi < 0 ? 0 : int(abi);
}

// What the kernel lets this user make, as far as the program can tell without trying: the
// child tries all the same and keeps what it gets.
bool userNamespacesAllowed()
{
    if (::geteuid() == 0)
        return true;
    const auto number = [](const char* path, int fallback) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            return fallback;
        bool ok = false;
        const int value = file.readAll().trimmed().toInt(&ok);
        return ok ? value : fallback;
    };
    return number("/proc/sys/user/max_user_namespaces", 1) > 0
        && number("/proc/sys/kernel/unprivileged_userns_clone", 1) != 0
        && number("/proc/sys/kernel/apparmor_restrict_unprivileged_userns", 0) == 0;
}

void logMissingLayersOnce(int abi, bool seccompReady)
{
    static std::once_flag once;
    std::call_once(once, [&] {
        QStringList missing;
        if (!userNamespacesAllowed())
            missing << QStringLiteral("user namespaces (the renderer keeps the desktop's user, "
                                      "network and process namespaces)");
        if (abi < 1)
            missing << QStringLiteral("Landlock (the renderer's file access is not narrowed)");
        else if (abi < 4)
            missing << QStringLiteral("Landlock network rules");
        if (!seccompReady)
            missing << QStringLiteral("seccomp (the renderer's system calls are not filtered)");
        for (const QString& layer : missing)
            qCWarning(sandboxLog, "The renderer's sandbox runs without %s; its other layers hold.",
                qUtf8Printable(layer));
    });
}

// Only system calls from here on: these run in the child.

bool writeWhole(const char* path, const QByteArray& bytes)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool whole = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return whole;
}

long rawFork(int flags)
{
    return ::syscall(SYS_clone, SIGCHLD | flags, nullptr, nullptr, nullptr, 0);
}

void dropCapabilities()
{
    for (int capability = 0; capability < 64; ++capability)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct none[2] {};
    ::syscall(SYS_capset, &header, none);
}

} // namespace

RendererSandbox::RendererSandbox(const Options& options)
{
    QByteArray pattern
        = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vellisent-render-XXXXXX"));
    // mkdtemp makes it 0700.
    if (::mkdtemp(pattern.data()))
        m_folder = QFile::decodeName(pattern);

    m_folderPath = QFile::encodeName(m_folder);
    const QByteArray& home = m_folderPath;
    m_environment = {
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "HOME=" + home,
        "TMPDIR=" + home,
        "QT_QPA_PLATFORM=offscreen",
    };
    // What decoding needs of the program's environment: the language and the time zone, and
    // the sanitizers' settings in a test build. Nothing else passes (no display, bus, session
    // or keyring address).
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray line(*entry);
        const QByteArray name = line.left(line.indexOf('='));
        if (name == "LANG" || name == "LANGUAGE" || name == "TZ" || name.startsWith("LC_")
            || name.endsWith("SAN_OPTIONS"))
            m_environment.append(line);
    }
    // Every renderer reads GStreamer's one list of plug-ins, and only the first one after a
    // change of plug-ins writes it, rather than each listing them anew in its own empty HOME.
    const std::optional<GstRegistryFile> registry = GstRegistryFile::forRenderers();
    if (registry) {
        m_environment.append("GST_REGISTRY=" + QFile::encodeName(registry->path));
        if (registry->ready)
            m_environment.append("GST_REGISTRY_UPDATE=no");
    }
    for (const QString& extra : options.environment)
        m_environment.append(extra.toLocal8Bit());
    for (QByteArray& line : m_environment)
        m_environmentPointers.push_back(line.data());
    m_environmentPointers.push_back(nullptr);

    m_uidMap = QByteArray::number(::geteuid()) + ' ' + QByteArray::number(::geteuid()) + " 1\n";
    m_gidMap = QByteArray::number(::getegid()) + ' ' + QByteArray::number(::getegid()) + " 1\n";

    // Only a child that is PID 1 of its namespace gets a /tmp of its own: nothing it leaves
    // there outlives it unseen.
    m_privateTmp = options.mayStartProcesses;
    if (m_privateTmp) {
        QStringList kept = options.writableFolders;
        kept.prepend(m_folder);
        // The plug-in list shows through where it lies in /tmp: its folder while it is to be
        // written, then the one file, read-only.
        if (registry)
            kept.append(registry->ready ? registry->path : GstRegistryFile::folder());
        for (const QString& folder : kept) {
            const QString path = QDir::cleanPath(folder);
            if (!path.startsWith(QStringLiteral("/tmp/")))
                continue;
            Kept entry { QFile::encodeName(path), {},
                registry && registry->ready && folder == registry->path };
            const QStringList parts = path.mid(5).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            QString step = QStringLiteral("/tmp");
            for (const QString& part : parts) {
                step += QLatin1Char('/') + part;
                entry.steps.push_back(QFile::encodeName(step));
            }
            m_keptInTmp.push_back(entry);
        }
    }
    prepareLandlock(options, registry);
    prepareSeccomp(options);
    logMissingLayersOnce(landlockAbi(), !m_filter.empty());
}

RendererSandbox::~RendererSandbox()
{
    if (m_landlockRuleset >= 0)
        ::close(m_landlockRuleset);
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
}

QStringList RendererSandbox::environmentList() const
{
    QStringList list;
    for (const QByteArray& line : m_environment)
        list.append(QString::fromLocal8Bit(line));
    return list;
}

void RendererSandbox::prepareLandlock(
    const Options& options, const std::optional<GstRegistryFile>& registry)
{
    const int abi = landlockAbi();
    if (abi < 1 || m_folder.isEmpty())
        return;
    LandlockRuleset ruleset;
    ruleset.handledAccessFs = (LANDLOCK_ACCESS_FS_MAKE_SYM << 1) - 1;
    if (abi >= 2)
        ruleset.handledAccessFs |= LANDLOCK_ACCESS_FS_REFER;
    if (abi >= 3)
        ruleset.handledAccessFs |= kFsTruncate;
    if (abi >= 5)
        ruleset.handledAccessFs |= kFsIoctlDev;
    size_t size = sizeof(quint64);
    if (abi >= 4) {
        // No rule grants any port: no TCP at all.
        ruleset.handledAccessNet = kNetBindTcp | kNetConnectTcp;
        size = 2 * sizeof(quint64);
    }
    if (abi >= 6) {
        ruleset.scoped = kScopeAbstractUnixSocket | kScopeSignal;
        size = sizeof(LandlockRuleset);
    }
    const long made = ::syscall(SYS_landlock_create_ruleset, &ruleset, size, 0U);
    if (made < 0) {
        qCWarning(
            sandboxLog, "The renderer's Landlock rules could not be made: %s", strerror(errno));
        return;
    }
    // Above the descriptors the child moves into place before it enters the sandbox.
    m_landlockRuleset = ::fcntl(int(made), F_DUPFD_CLOEXEC, 10);
    ::close(int(made));

    const auto allow = [&](const QString& path, quint64 rights) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat info
        {
        };
        if (::fstat(fd, &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                rights &= kFsFileRights;
            landlock_path_beneath_attr rule {};
            rule.allowed_access = rights & ruleset.handledAccessFs;
            rule.parent_fd = fd;
            ::syscall(
                SYS_landlock_add_rule, m_landlockRuleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0U);
        }
        ::close(fd);
    };
    // What the decoders and LibreOffice read: libraries, plug-ins, fonts, locales, the time zone,
    // the user database (LibreOffice asks for its user's name), and the processor count.
    for (const char* path :
        { "/usr", "/opt", "/etc/fonts", "/etc/ld.so.cache", "/etc/ld.so.conf", "/etc/ld.so.conf.d",
            "/etc/localtime", "/etc/passwd", "/etc/group", "/etc/nsswitch.conf", "/etc/libreoffice",
            "/etc/mime.types", "/var/cache/fontconfig", "/var/lib/libreoffice", "/proc",
            "/sys/devices/system/cpu", "/dev/urandom", "/dev/random", "/dev/zero" })
        allow(QString::fromLatin1(path), kFsReadOnly);
    allow(QStringLiteral("/dev/null"), kFsFileRights);
    if (!options.program.isEmpty())
        allow(options.program, LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE);
    allow(m_folder, ruleset.handledAccessFs);
    m_tmpRights = ruleset.handledAccessFs;
    for (const QString& folder : options.writableFolders)
        allow(folder, ruleset.handledAccessFs);
    for (const QString& folder : options.socketFolders)
        allow(folder, LANDLOCK_ACCESS_FS_MAKE_SOCK);
    // GStreamer writes its list beside itself and renames it into place. A ready list is read
    // through a rule on that one file, so nothing else written in its folder can be loaded.
    if (registry && registry->ready)
        allow(registry->path, LANDLOCK_ACCESS_FS_READ_FILE);
    else if (registry)
        allow(GstRegistryFile::folder(),
            LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE
                | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_REMOVE_FILE | kFsTruncate);
}

void RendererSandbox::prepareSeccomp(const Options& options)
{
    scmp_filter_ctx filter = ::seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return;
    const auto refuse = [&](const char* name, int error = EPERM) {
        const int number = ::seccomp_syscall_resolve_name(name);
        if (number != __NR_SCMP_ERROR)
            ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(error), number, 0);
    };
    // Other processes, the kernel's keyrings, mounts and namespaces, BPF, performance counters,
    // kernel modules and the machine itself.
    for (const char* name : { "ptrace", "process_vm_readv", "process_vm_writev", "kcmp",
             "pidfd_getfd", "keyctl", "add_key", "request_key", "mount", "umount2", "pivot_root",
             "chroot", "move_mount", "open_tree", "fsopen", "fsconfig", "fsmount", "fspick",
             "mount_setattr", "bpf", "perf_event_open", "setns", "unshare", "userfaultfd",
             "io_uring_setup", "io_uring_enter", "io_uring_register", "open_by_handle_at",
             "name_to_handle_at", "kexec_load", "kexec_file_load", "init_module", "finit_module",
             "delete_module", "reboot", "swapon", "swapoff", "acct", "quotactl", "syslog",
             "settimeofday", "clock_settime", "adjtimex", "clock_adjtime", "iopl", "ioperm",
             "fanotify_init", "lookup_dcookie", "landlock_create_ruleset", "connect" })
        refuse(name);
    // clone3's flags sit behind a pointer the filter cannot read: the C library falls back to
    // clone, whose flags it can.
    refuse("clone3", ENOSYS);
    for (const int flag : { CLONE_NEWUSER, CLONE_NEWPID, CLONE_NEWNET, CLONE_NEWIPC, CLONE_NEWNS,
             CLONE_NEWUTS, CLONE_NEWCGROUP })
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
            SCMP_A0(SCMP_CMP_MASKED_EQ, scmp_datum_t(flag), scmp_datum_t(flag)));
    if (!options.mayStartProcesses) {
        // Threads only: no process of its own can outlive it.
        ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
            SCMP_A0(SCMP_CMP_MASKED_EQ, scmp_datum_t(CLONE_THREAD), scmp_datum_t(0)));
        refuse("fork");
        refuse("vfork");
    }
    // Local sockets only (LibreOffice talks to itself over one), and no sending to an address.
    ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EAFNOSUPPORT), SCMP_SYS(socket), 1,
        SCMP_A0(SCMP_CMP_NE, scmp_datum_t(AF_UNIX)));
    ::seccomp_rule_add(
        filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(sendto), 1, SCMP_A4(SCMP_CMP_NE, scmp_datum_t(0)));
    ::seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(ioctl), 1,
        SCMP_A1(SCMP_CMP_MASKED_EQ, 0xffffffffU, scmp_datum_t(TIOCSTI)));

    // Exported here, as the kernel takes it: the child only loads it.
    const int memory = ::memfd_create("renderer-filter", MFD_CLOEXEC);
    if (memory >= 0 && ::seccomp_export_bpf(filter, memory) == 0) {
        const off_t size = ::lseek(memory, 0, SEEK_END);
        if (size > 0 && size % off_t(sizeof(sock_filter)) == 0) {
            m_filter.resize(size_t(size) / sizeof(sock_filter));
            if (::pread(memory, m_filter.data(), size_t(size), 0) != size)
                m_filter.clear();
        }
    }
    if (memory >= 0)
        ::close(memory);
    ::seccomp_release(filter);
}

pid_t RendererSandbox::forkIntoNamespaces() const
{
    for (const int flags : { kNamespaces, kNamespaces & ~CLONE_NEWUSER }) {
        const long pid = rawFork(flags);
        if (pid == 0) {
            g_madeAtFork = flags;
            g_newPidNamespace = true;
            return 0;
        }
        if (pid > 0)
            return pid_t(pid);
    }
    const pid_t pid = ::fork();
    if (pid == 0)
        g_madeAtFork = 0;
    return pid;
}

bool RendererSandbox::childInNewPidNamespace()
{
    return g_newPidNamespace;
}

void RendererSandbox::mountPrivateTmp() const
{
    // A /tmp of its own, where LibreOffice makes (and removes) its pipe and nothing of the
    // desktop's (its X socket, other programs' files) shows. The folders it is given that lay in
    // the old /tmp (its private folder, a writable one) are put back in the new one.
    constexpr size_t kMaxKept = 8;
    int kept[kMaxKept];
    const size_t count = std::min(m_keptInTmp.size(), kMaxKept);
    for (size_t i = 0; i < count; ++i)
        kept[i] = ::open(m_keptInTmp[i].path.constData(),
            O_PATH | O_CLOEXEC | (m_keptInTmp[i].readOnlyFile ? O_NOFOLLOW : O_DIRECTORY));
    if (::mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=1g") != 0) {
        for (size_t i = 0; i < count; ++i)
            if (kept[i] >= 0)
                ::close(kept[i]);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (kept[i] < 0)
            continue;
        const bool file = m_keptInTmp[i].readOnlyFile;
        for (const QByteArray& step : m_keptInTmp[i].steps) {
            if (file && &step == &m_keptInTmp[i].steps.back()) {
                const int made = ::open(step.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
                if (made >= 0)
                    ::close(made);
            } else {
                ::mkdir(step.constData(), 0700);
            }
        }
        char link[32] = "/proc/self/fd/";
        char digits[12];
        int length = 0;
        for (int value = kept[i]; value > 0 || length == 0; value /= 10)
            digits[length++] = char('0' + value % 10);
        size_t at = 14;
        while (length > 0)
            link[at++] = digits[--length];
        link[at] = 0;
        const char* const target = m_keptInTmp[i].path.constData();
        const bool bound = ::mount(link, target, nullptr, MS_BIND, nullptr) == 0;
        ::close(kept[i]);
        // A file the child may not change that cannot be made read-only is not shown at all.
        if (bound && file
            && ::mount(nullptr, target, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0
            && ::mount(nullptr, target, nullptr,
                   MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr)
                != 0)
            ::umount2(target, MNT_DETACH);
    }
    // LibreOffice run by root takes its shared extension cache for writable and aborts when it
    // is not: it gets an empty one of its own.
    const char* const shared = "/usr/lib/libreoffice/share/uno_packages";
    const bool sharedMounted
        = ::mount("tmpfs", shared, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=64m") == 0;
    if (m_landlockRuleset >= 0) {
        if (sharedMounted) {
            const int cache = ::open(shared, O_PATH | O_DIRECTORY | O_CLOEXEC);
            landlock_path_beneath_attr rule {};
            rule.allowed_access = m_tmpRights;
            rule.parent_fd = cache;
            if (cache >= 0) {
                ::syscall(SYS_landlock_add_rule, m_landlockRuleset, LANDLOCK_RULE_PATH_BENEATH,
                    &rule, 0U);
                ::close(cache);
            }
        }
        const int tmp = ::open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
        landlock_path_beneath_attr rule {};
        rule.allowed_access = m_tmpRights;
        rule.parent_fd = tmp;
        if (tmp >= 0) {
            ::syscall(
                SYS_landlock_add_rule, m_landlockRuleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0U);
            ::close(tmp);
        }
    }
}

bool RendererSandbox::enterInChild() const
{
    if (m_folder.isEmpty())
        return false;
    int made = g_madeAtFork;
    const bool forkedHere = made >= 0;
    if (!forkedHere) {
        // A PID namespace made by unshare would hold only this process's children, and would
        // forbid it threads; such a child may start no processes instead (the filter).
        made = 0;
        for (const int flags :
            { kNamespaces & ~CLONE_NEWPID, kNamespaces & ~(CLONE_NEWPID | CLONE_NEWUSER) }) {
            if (::unshare(flags) == 0) {
                made = flags;
                break;
            }
        }
    }
    if (made & CLONE_NEWUSER) {
        writeWhole("/proc/self/setgroups", QByteArrayLiteral("deny"));
        writeWhole("/proc/self/uid_map", m_uidMap);
        writeWhole("/proc/self/gid_map", m_gidMap);
    }
    if (made & CLONE_NEWNS) {
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
        if (m_privateTmp)
            mountPrivateTmp();
    }
    if (::chdir(m_folderPath.constData()) != 0)
        return false;
    dropCapabilities();
    if (m_landlockRuleset >= 0)
        ::syscall(SYS_landlock_restrict_self, m_landlockRuleset, 0U);
    if (!m_filter.empty()) {
        sock_fprog program { static_cast<unsigned short>(m_filter.size()),
            const_cast<sock_filter*>(m_filter.data()) };
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
    }
    return true;
}
