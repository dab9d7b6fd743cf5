#pragma once

#include "Platform/GstRegistryFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <linux/filter.h>
#include <optional>
#include <sys/types.h>
#include <vector>

// The room a child that decodes outside data runs in, so that a decoder a crafted input has taken
// over reaches nothing but its own pipes: an environment of its own (no display, bus, session or
// keyring addresses; HOME and TMPDIR a private folder, 0700, removed with this object), new user,
// PID, network, IPC and mount namespaces where the kernel allows them (no network at all; a child
// forked here is PID 1 of its namespace, so whatever it starts ends with it; one forked elsewhere
// may start no process at all), Landlock rules (the system folders decoding reads, read-only;
// only the private folder and the given folders writable; GStreamer's list of plug-ins read-only
// once written, Platform/GstRegistryFile; no TCP; no signals or abstract sockets beyond its own
// domain) and a seccomp filter (no tracing, no other process's memory, no sockets but local ones
// and no connecting them, no keyrings, mounts, BPF, performance counters or new namespaces).
//
// Everything that allocates is made here, in the program, before the fork; the child only makes
// system calls (enterInChild). A layer the kernel lacks is skipped, the others still hold, and
// the program says once which one is missing (the "Vellisent.sandbox" log category).
class RendererSandbox
{
public:
    struct Options
    {
        // The program the child executes: it may read and run that one file wherever it lies.
        QString program;
        // Folders besides the private one that the child may write in (LibreOffice's profile).
        QStringList writableFolders;
        // Folders it may make local sockets in, and nothing else (LibreOffice's pipe in /tmp).
        QStringList socketFolders;
        // NAME=value entries added to the child's environment.
        QStringList environment;
        // Whether the child may start processes (the renderer starts LibreOffice). Only a child
        // forked by forkIntoNamespaces, whose PID namespace ends everything with it, should.
        bool mayStartProcesses = false;
    };

    explicit RendererSandbox(const Options& options);
    // Removes the private folder: call it once the child has ended.
    ~RendererSandbox();
    RendererSandbox(const RendererSandbox&) = delete;
    RendererSandbox& operator=(const RendererSandbox&) = delete;

    // The child's whole environment, for execve.
    char* const* environment() const { return m_environmentPointers.data(); }
    QStringList environmentList() const;

    // Forks like fork(), with the child already in new namespaces (its PID 1) where the kernel
    // allows it, so that the program knows the decoder itself by its process id.
    pid_t forkIntoNamespaces() const;

    // In the child, between fork and exec (async-signal-safe calls only, and no writes to the
    // program's memory: a child made by vfork shares it until it execs), after no-new-privileges is
    // set: the namespaces not made at the fork (all but the PID namespace), the capabilities
    // dropped, then the Landlock rules and the seccomp filter. Returns false when the child must
    // not go on (its private folder is missing).
    bool enterInChild() const;

    // In the child: whether it is in a PID namespace of its own, where getppid() no longer
    // names the program.
    static bool childInNewPidNamespace();

private:
    void prepareLandlock(const Options& options, const std::optional<GstRegistryFile>& registry);
    void prepareSeccomp(const Options& options);
    void mountPrivateTmp() const;

    QString m_folder;
    QByteArray m_folderPath;
    QList<QByteArray> m_environment;
    std::vector<char*> m_environmentPointers;
    QByteArray m_uidMap;
    QByteArray m_gidMap;
    int m_landlockRuleset = -1;
    quint64 m_tmpRights = 0;
    bool m_privateTmp = false;
    struct Kept
    {
        QByteArray path;
        // The folders to make, outermost first, before it is put back (the last one, for a
        // file, is made as an empty file).
        std::vector<QByteArray> steps;
        // A file put back read-only: the rules on the new /tmp would let the child change it.
        bool readOnlyFile = false;
    };
    std::vector<Kept> m_keptInTmp;
    std::vector<sock_filter> m_filter;
};
