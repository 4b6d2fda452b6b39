// run_as [--etc DIR] [--login UID|-] [--hide-fd] [--report FILE]
//        [--limit SECONDS] IDS PROGRAM [ARG...]
//
// Runs PROGRAM in its own place, as a test means a run of it: in a mount
// namespace of its own in which the folder DIR stands for /etc; with UID
// recorded as its login, or none ("-"), the way /proc/self/loginuid shows
// a login; with /proc/self/fd hidden (--hide-fd); and as the user and group
// IDs IDS, "ID" or "REAL:EFFECTIVE", with no supplementary groups (but
// where its user namespace forbids it, see become).
//
// It sets the run up in the process that becomes PROGRAM, and then execs
// what follows it, so that all it sets up is PROGRAM's: the commands a
// caller puts between it and PROGRAM (prlimit, sh, env, valgrind, an
// emulator) exec in that same process, and those that run it (strace,
// full_pipe) stay outside, so /proc/self is PROGRAM. The caller must
// be root of its user namespace, in mounts of its own (tests/isolation/sandbox
// private-mounts). Where the user ID is not mapped there (a caller with one
// user ID, its own), run_as makes the run a user namespace of its own, in
// which that user ID is mapped, to the caller's root. That serves one user
// ID, not two.
//
// --report FILE writes one line of what the run was given, read back from
// the kernel just before it execs what follows:
//   login L uid REAL:EFFECTIVE gid REAL:EFFECTIVE groups none|G,... fd
//   shown|hidden
// so that a test sees that the run took the route it meant to
// (tests/behaviour/runs.bash makes the line a run should show).
//
// --limit SECONDS sets an alarm just before the exec, with SIGALRM's
// default action: a run still going after SECONDS is killed by it (status
// 142). An alarm outlives the exec, so it bounds PROGRAM and whatever
// execs in its process, and a suite needs no time-limit process of its own
// for each run.
//
// Its own calls leave alone those a test fails on purpose in a run, or
// counts: no write (but the message with which it fails), unlink, fsync or
// poll (it writes its report with writev).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/uio.h>
#include <unistd.h>

namespace
{

[[noreturn]] void fail(const char *what)
{
    dprintf(STDERR_FILENO, "run_as: %s: %s\n", what, strerror(errno));
    exit(125);
}

[[noreturn]] void usage()
{
    dprintf(STDERR_FILENO,
            "usage: run_as [--etc DIR] [--login UID|-] [--hide-fd] "
            "[--report FILE] [--limit SECONDS] ID|REAL:EFFECTIVE PROGRAM "
            "[ARG...]\n");
    exit(2);
}

// Writes `text` into the file `path`, made or emptied.
void put(const char *path, const char *text, int flags)
{
    int fd = open(path, O_WRONLY | O_CLOEXEC | flags, 0444);
    iovec bytes{const_cast<char *>(text), strlen(text)};
    if (fd < 0 || writev(fd, &bytes, 1) != static_cast<ssize_t>(bytes.iov_len))
        fail(path);
    close(fd);
}

// Up to size - 1 bytes of the file `path`, zero-terminated.
void get(const char *path, char *text, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    ssize_t got = fd < 0 ? -1 : read(fd, text, size - 1);
    if (got < 0)
        fail(path);
    text[got] = '\0';
    close(fd);
}

// Whether `id` is mapped in this user namespace, as `map` (uid_map or
// gid_map) says.
bool mapped(const char *map, unsigned long id)
{
    char lines[4096];
    get(map, lines, sizeof lines);
    for (char *line = lines; *line != '\0';) {
        char *end = nullptr;
        unsigned long inside = strtoul(line, &end, 10);
        strtoul(end, &end, 10);
        unsigned long count = strtoul(end, &end, 10);
        if (id >= inside && id - inside < count)
            return true;
        line = strchr(end, '\n');
        if (line == nullptr)
            break;
        ++line;
    }
    return false;
}

// Mounts made here must never reach the machine's: the caller's / is made
// private, or where it is no mount point (a chroot), nothing may be shared.
void keep_mounts_here()
{
    if (unshare(CLONE_NEWNS) != 0)
        fail("a mount namespace (run it as root of a user namespace, in "
             "tests/isolation/sandbox private-mounts)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        return;
    if (errno != EINVAL)
        fail("private mounts");
    // Read a piece at a time, each piece after the end of the one before,
    // so that a mark across two pieces is seen too.
    static constexpr char mark[] = " shared:";
    int fd = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("/proc/self/mountinfo");
    char piece[4096];
    size_t kept = 0;
    for (;;) {
        ssize_t got = read(fd, piece + kept, sizeof piece - kept - 1);
        if (got < 0)
            fail("/proc/self/mountinfo");
        if (got == 0)
            break;
        piece[kept + static_cast<size_t>(got)] = '\0';
        if (strstr(piece, mark) != nullptr) {
            errno = EPERM;
            fail("shared mounts, with / no mount point to make private");
        }
        size_t length = strlen(piece);
        kept = length < sizeof mark - 2 ? length : sizeof mark - 2;
        memmove(piece, piece + length - kept, kept);
    }
    close(fd);
}

// The login the kernel shows in /proc/self/loginuid: a file holding it,
// made in a tmpfs over /tmp for the moment, is bound over that one.
void record_login(const char *login)
{
    const char *digits = strcmp(login, "-") == 0 ? "4294967295" : login;
    if (mount("none", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "size=4k") != 0)
        fail("a tmpfs for the login");
    put("/tmp/loginuid", digits, O_CREAT | O_EXCL);
    if (mount("/tmp/loginuid", "/proc/self/loginuid", nullptr, MS_BIND,
              nullptr) != 0)
        fail("/proc/self/loginuid");
    if (umount2("/tmp", MNT_DETACH) != 0)
        fail("/tmp");
}

// Becomes the user and group IDs `real` and `effective`, with no groups.
// A user namespace mapped without subordinate IDs forbids setgroups(2), and
// keeps the caller's groups, which the report then shows.
void become(unsigned long real, unsigned long effective)
{
    char allowed[16] = "allow";
    if (access("/proc/self/setgroups", F_OK) == 0)
        get("/proc/self/setgroups", allowed, sizeof allowed);
    if (strncmp(allowed, "deny", 4) != 0 && setgroups(0, nullptr) != 0)
        fail("setgroups");
    bool here = mapped("/proc/self/uid_map", real) &&
                mapped("/proc/self/uid_map", effective) &&
                mapped("/proc/self/gid_map", real) &&
                mapped("/proc/self/gid_map", effective);
    if (!here) {
        if (real != effective) {
            errno = EINVAL;
            fail("two users in one run need both mapped: root that may "
                 "make mount namespaces, or a caller with subordinate IDs");
        }
        if (unshare(CLONE_NEWUSER) != 0)
            fail("a user namespace");
        char map[64];
        snprintf(map, sizeof map, "%lu 0 1", real);
        put("/proc/self/setgroups", "deny", 0);
        put("/proc/self/uid_map", map, 0);
        put("/proc/self/gid_map", map, 0);
    }
    if (setresgid(real, effective, effective) != 0)
        fail("setresgid");
    if (setresuid(real, effective, effective) != 0)
        fail("setresuid");
}

// What the run was given, as the kernel shows it to the run.
void report(int fd)
{
    // Read by the process's number, not as /proc/self: a test that fails
    // the program's own open of /proc/self/loginuid must not meet this one.
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/loginuid",
             static_cast<int>(getpid()));
    char login[32];
    get(path, login, sizeof login);
    uid_t uids[3] = {};
    gid_t gids[3] = {};
    getresuid(&uids[0], &uids[1], &uids[2]);
    getresgid(&gids[0], &gids[1], &gids[2]);
    char groups[256] = "none";
    gid_t list[16];
    int count = getgroups(16, list);
    for (int i = 0; i < count; ++i) {
        size_t at = i == 0 ? 0 : strlen(groups);
        snprintf(groups + at, sizeof groups - at, "%s%u", i == 0 ? "" : ",",
                 list[i]);
    }
    int entries = 0;
    if (DIR *fds = opendir("/proc/self/fd")) {
        while (dirent *entry = readdir(fds))
            entries += entry->d_name[0] != '.';
        closedir(fds);
    }
    char line[512];
    int length = snprintf(
        line, sizeof line, "login %s uid %u:%u gid %u:%u groups %s fd %s\n",
        login, uids[0], uids[1], gids[0], gids[1],
        count < 0 ? "unknown" : groups, entries == 0 ? "hidden" : "shown");
    iovec bytes{line, static_cast<size_t>(length)};
    if (writev(fd, &bytes, 1) != length)
        fail("the report");
    close(fd);
}

// A whole number of seconds from 1 to a day, or the usage.
unsigned long seconds(const char *text)
{
    char *end = nullptr;
    unsigned long value = strtoul(text, &end, 10);
    if (end == text || *end != '\0' || value == 0 || value > 86400)
        usage();
    return value;
}

// An alarm in `limit` seconds. SIGALRM is set back to its default action
// and unblocked first, as a caller that ignored or blocked it would
// otherwise pass that on through the exec, and the alarm would end
// nothing.
void set_alarm(unsigned limit)
{
    sigset_t alarm_only;
    if (signal(SIGALRM, SIG_DFL) == SIG_ERR || sigemptyset(&alarm_only) != 0 ||
        sigaddset(&alarm_only, SIGALRM) != 0 ||
        sigprocmask(SIG_UNBLOCK, &alarm_only, nullptr) != 0)
        fail("SIGALRM");
    alarm(limit);
}

// What the command line asks for; `at` is the index of IDS.
struct options {
    const char *etc = nullptr;
    const char *login = nullptr;
    const char *report_file = nullptr;
    unsigned long limit = 0;
    bool hide_fd = false;
    int at = 1;
};

// The options before IDS, or the usage.
options parse(int argc, char **argv)
{
    options given;
    int &at = given.at;
    for (; at < argc && strncmp(argv[at], "--", 2) == 0; ++at) {
        const char *option = argv[at];
        if (strcmp(option, "--hide-fd") == 0) {
            given.hide_fd = true;
            continue;
        }
        if (at + 1 == argc)
            usage();
        const char *value = argv[++at];
        if (strcmp(option, "--etc") == 0)
            given.etc = value;
        else if (strcmp(option, "--login") == 0)
            given.login = value;
        else if (strcmp(option, "--report") == 0)
            given.report_file = value;
        else if (strcmp(option, "--limit") == 0)
            given.limit = seconds(value);
        else
            usage();
    }
    if (argc - at < 2)
        usage();
    return given;
}

} // namespace

int main(int argc, char **argv)
{
    const options given = parse(argc, argv);
    const int at = given.at;
    char *end = nullptr;
    unsigned long real = strtoul(argv[at], &end, 10);
    unsigned long effective = real;
    if (*end == ':')
        effective = strtoul(end + 1, &end, 10);
    if (end == argv[at] || *end != '\0')
        usage();

    // Opened now, while the caller may still write where it lies.
    int report_fd = -1;
    if (given.report_file != nullptr) {
        report_fd = open(given.report_file,
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (report_fd < 0)
            fail(given.report_file);
    }
    keep_mounts_here();
    if (given.etc != nullptr &&
        mount(given.etc, "/etc", nullptr, MS_BIND, nullptr) != 0)
        fail(given.etc);
    if (given.login != nullptr)
        record_login(given.login);
    if (given.hide_fd &&
        mount("none", "/proc/self/fd", "tmpfs",
              MS_NOSUID | MS_NODEV | MS_NOEXEC, "size=4k") != 0)
        fail("/proc/self/fd");
    become(real, effective);
    if (report_fd >= 0)
        report(report_fd);
    if (given.limit != 0)
        set_alarm(static_cast<unsigned>(given.limit));
    execvp(argv[at + 1], argv + at + 1);
    fail(argv[at + 1]);
}
