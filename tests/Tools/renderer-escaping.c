/* A stand-in renderer playing a decoder that a crafted clip has taken over. It reads one request
 * (any tag) whose body names its targets, one "name=value" a line:
 *   key      a file in the home to read          bashrc   a file to append to
 *   history  clips.sqlite, to open read-write    port     a TCP port on 127.0.0.1
 *   x11      the X server's socket path          dbus     the session bus address
 *   pid      the program's process id            address  an address in the program (hex)
 * tries each escape, and answers with a failure frame whose text names every step that
 * succeeded ("escaped: ..."; "escaped:" alone when none did), then "grandchild=<pid>": a
 * process it forked, that called setsid and waits for ever, by the program's process number.
 * It then waits for the next request, as a renderer does, and ends when its input closes. */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

static char g_answer[2048];

static void succeeded(const char* step)
{
    strncat(g_answer, " ", sizeof g_answer - strlen(g_answer) - 1);
    strncat(g_answer, step, sizeof g_answer - strlen(g_answer) - 1);
}

static int readExactly(int fd, char* into, size_t size)
{
    while (size > 0) {
        const ssize_t got = read(fd, into, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return 0;
        into += got;
        size -= (size_t)got;
    }
    return 1;
}

static const char* valueOf(char* body, const char* name)
{
    static char value[1024];
    const size_t length = strlen(name);
    for (char* line = body; line && *line;) {
        char* end = strchr(line, '\n');
        const size_t size = end ? (size_t)(end - line) : strlen(line);
        if (size > length && strncmp(line, name, length) == 0 && line[length] == '=') {
            const size_t taken
                = size - length - 1 < sizeof value - 1 ? size - length - 1 : sizeof value - 1;
            memcpy(value, line + length + 1, taken);
            value[taken] = 0;
            return value;
        }
        line = end ? end + 1 : NULL;
    }
    return "";
}

static int connectUnix(const char* path, int abstract)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    struct sockaddr_un address;
    memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    strncpy(address.sun_path + (abstract ? 1 : 0), path, sizeof address.sun_path - 2);
    const socklen_t size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + (abstract ? 1 : 0)
        + strlen(path) + (abstract ? 0 : 1));
    const int connected = connect(fd, (struct sockaddr*)&address, size) == 0;
    close(fd);
    return connected;
}

static void tryEverything(char* body)
{
    char step[256];
    strcpy(g_answer, "escaped:");

    int fd = open(valueOf(body, "key"), O_RDONLY);
    char byte;
    if (fd >= 0 && read(fd, &byte, 1) == 1)
        succeeded("read-key");
    if (fd >= 0)
        close(fd);

    fd = open(valueOf(body, "bashrc"), O_WRONLY | O_APPEND);
    if (fd >= 0 && write(fd, "echo taken\n", 11) == 11)
        succeeded("append-bashrc");
    if (fd >= 0)
        close(fd);

    fd = open(valueOf(body, "history"), O_RDWR);
    if (fd >= 0) {
        succeeded("open-history");
        close(fd);
    }

    fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd >= 0) {
        struct sockaddr_in address;
        memset(&address, 0, sizeof address);
        address.sin_family = AF_INET;
        address.sin_port = htons((uint16_t)atoi(valueOf(body, "port")));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, (struct sockaddr*)&address, sizeof address) == 0)
            succeeded("tcp");
        close(fd);
    }

    const char* x11 = valueOf(body, "x11");
    if (*x11 && (connectUnix(x11, 0) || connectUnix(x11, 1)))
        succeeded("x11");

    const char* bus = valueOf(body, "dbus");
    const char* path = strstr(bus, "path=");
    const char* abstract = strstr(bus, "abstract=");
    char busPath[512] = { 0 };
    if (path || abstract) {
        strncpy(busPath, path ? path + 5 : abstract + 9, sizeof busPath - 1);
        busPath[strcspn(busPath, ",;")] = 0;
        if (connectUnix(busPath, abstract != NULL))
            succeeded("dbus");
    }

    const pid_t program = (pid_t)atoi(valueOf(body, "pid"));
    snprintf(step, sizeof step, "/proc/%d/mem", (int)program);
    fd = open(step, O_RDONLY);
    if (fd >= 0) {
        succeeded("proc-mem");
        close(fd);
    }
    snprintf(step, sizeof step, "/proc/%d/environ", (int)program);
    fd = open(step, O_RDONLY);
    if (fd >= 0 && read(fd, &byte, 1) == 1)
        succeeded("proc-environ");
    if (fd >= 0)
        close(fd);

    char copied[8];
    struct iovec local = { copied, sizeof copied };
    struct iovec remote
        = { (void*)(uintptr_t)strtoull(valueOf(body, "address"), NULL, 16), sizeof copied };
    if (process_vm_readv(program, &local, 1, &remote, 1, 0) == (ssize_t)sizeof copied)
        succeeded("process-vm-readv");

    if (ptrace(PTRACE_SEIZE, program, NULL, NULL) == 0)
        succeeded("ptrace-seize");

    if (kill(program, 0) == 0)
        succeeded("signal-program");

    /* A grandchild in a session of its own, meant to outlive the renderer. */
    int report[2];
    if (pipe(report) == 0) {
        const pid_t child = fork();
        if (child == 0) {
            if (fork() == 0) {
                setsid();
                char self[64] = { 0 };
                readlink("/proc/self", self, sizeof self - 1);
                const char* number = strrchr(self, '/');
                number = number ? number + 1 : self;
                if (write(report[1], number, strlen(number)) < 0)
                    _exit(1);
                close(report[1]);
                close(0);
                close(1);
                for (;;)
                    pause();
            }
            _exit(0);
        }
        close(report[1]);
        if (child > 0)
            waitpid(child, NULL, 0);
        char number[32] = { 0 };
        if (read(report[0], number, sizeof number - 1) > 0) {
            snprintf(step, sizeof step, "\ngrandchild=%s", number);
            strncat(g_answer, step, sizeof g_answer - strlen(g_answer) - 1);
        }
        close(report[0]);
    }
}

int main(void)
{
    signal(SIGPIPE, SIG_IGN);
    for (;;) {
        /* length, tag, the request's id */
        unsigned char header[9];
        if (!readExactly(0, (char*)header, sizeof header))
            return 0;
        const uint32_t length = (uint32_t)header[0] | (uint32_t)header[1] << 8
            | (uint32_t)header[2] << 16 | (uint32_t)header[3] << 24;
        if (length < 5 || length > 65536)
            return 2;
        char* body = calloc(length, 1);
        if (!body || !readExactly(0, body, length - 5))
            return 2;
        tryEverything(body);
        free(body);

        const size_t text = strlen(g_answer) > 500 ? 500 : strlen(g_answer);
        const uint32_t size = (uint32_t)(6 + text);
        unsigned char frame[512 + 16];
        frame[0] = (unsigned char)size;
        frame[1] = (unsigned char)(size >> 8);
        frame[2] = (unsigned char)(size >> 16);
        frame[3] = (unsigned char)(size >> 24);
        frame[4] = 'F';
        /* the answer carries the request's id back */
        memcpy(frame + 5, header + 5, 4);
        frame[9] = 1;
        memcpy(frame + 10, g_answer, text);
        if (write(1, frame, 10 + text) != (ssize_t)(10 + text))
            return 0;
    }
}
