// Preloaded into the program by the behaviour suites on the routes by which
// a first run makes its file through a temporary name: it stands for what
// such a system lacks, and says from inside the run what the run got.
//
// SHIM_REFUSE, where set, stands for a system without unnamed files:
//   no-tmpfile   a file system that has none: open(2) with O_TMPFILE fails
//                with EOPNOTSUPP, as it does there, without reaching the
//                kernel;
//   old-kernel   a kernel older than them, which knows no O_TMPFILE: the
//                open goes to the kernel without the flag's own bit, as
//                such a kernel reads it, and the kernel answers for what is
//                left, a directory opened for writing (EISDIR).
// Unset, the shim changes nothing and only reports.
//
// SHIM_REPORT names a file of 4096 zero bytes in which it says, a line
// each: "loaded" once loaded; "open O_TMPFILE OUTCOME" for each open with
// O_TMPFILE; and "linkat FROM TO OUTCOME" for each linkat(2), so that a test
// sees by which name the file came to be. An OUTCOME is what the call
// returned: "opened" or "0", or the name of the error it failed with.
// The file is mapped when the library loads, so the run makes no system
// call of the shim's own after that: a test that fails or counts the
// program's calls meets only the program's; and it is sized already, so
// that the run's file-size limit does not meet it either.
//
// It defines both open and open64 itself, so the headers must not make the
// one the other, as they do for 64-bit offsets on 32-bit machines.
#undef _FILE_OFFSET_BITS
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{

constexpr size_t REPORT_SIZE = 4096;
char *report = nullptr;

// Adds `line` to the report, after what is there, while there is room.
void say(const char *line)
{
    if (report == nullptr)
        return;
    size_t used = strnlen(report, REPORT_SIZE);
    size_t length = strlen(line) + 1; // with its terminator
    if (used + length <= REPORT_SIZE)
        memcpy(report + used, line, length);
}

// Says `what`, then what a call that returned `result` came to, by the
// error it left in errno; and leaves errno as it found it.
void say_outcome(const char *what, long result, const char *success)
{
    int error = errno;
    const char *name = strerrorname_np(error);
    char line[512];
    if (result >= 0)
        snprintf(line, sizeof line, "%s %s\n", what, success);
    else if (name != nullptr)
        snprintf(line, sizeof line, "%s %s\n", what, name);
    else
        snprintf(line, sizeof line, "%s error %d\n", what, error);
    say(line);
    errno = error;
}

__attribute__((constructor)) void map_report()
{
    const char *path = std::getenv("SHIM_REPORT");
    if (path == nullptr)
        return;
    int fd = static_cast<int>(
        syscall(SYS_openat, AT_FDCWD, path, O_RDWR | O_CLOEXEC));
    if (fd < 0)
        return;
    struct stat file {
    };
    if (fstat(fd, &file) == 0 &&
        file.st_size >= static_cast<off_t>(REPORT_SIZE)) {
        void *map = mmap(nullptr, REPORT_SIZE, PROT_READ | PROT_WRITE,
                         MAP_SHARED, fd, 0);
        if (map != MAP_FAILED)
            report = static_cast<char *>(map);
    }
    close(fd);
    say("loaded\n");
}

// open(2) as the system the shim stands for answers it.
long refuse_or_open(const char *path, int flags, mode_t mode)
{
    const char *refuse = std::getenv("SHIM_REFUSE");
    if (refuse != nullptr && strcmp(refuse, "no-tmpfile") == 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    if (refuse != nullptr && strcmp(refuse, "old-kernel") == 0)
        flags &= ~(O_TMPFILE & ~O_DIRECTORY);
    return syscall(SYS_openat, AT_FDCWD, path, flags, mode);
}

} // namespace

// The C library names the parameters with reserved identifiers.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        // The analyzer misses the va_start just above.
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if ((flags & O_TMPFILE) != O_TMPFILE)
        return static_cast<int>(
            syscall(SYS_openat, AT_FDCWD, path, flags, mode));
    long result = refuse_or_open(path, flags, mode);
    say_outcome("open O_TMPFILE", result, "opened");
    return static_cast<int>(result);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open64(const char *path, int flags, ...)
    __attribute__((alias("open")));

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int linkat(int from_dir, const char *from, int to_dir,
                      const char *to, int flags)
{
    long result = syscall(SYS_linkat, from_dir, from, to_dir, to, flags);
    char what[400];
    snprintf(what, sizeof what, "linkat %s %s", from, to);
    say_outcome(what, result, "0");
    return static_cast<int>(result);
}
