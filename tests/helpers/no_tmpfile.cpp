// Preloaded into the program to stand for a file system that cannot make
// unnamed files: open(2) with O_TMPFILE fails as it does there, with
// EOPNOTSUPP, or with the errno given in NO_TMPFILE_ERRNO (EISDIR, from
// kernels older than unnamed files, is 21).
//
// NO_TMPFILE_REPORT names a file of 4096 zero bytes in which it says, from
// inside the run, that it was loaded ("loaded") and each open it refused
// ("refused O_TMPFILE EOPNOTSUPP", by the error's name, whose number differs
// from one architecture to the next), so that a test sees the run took this
// route.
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

__attribute__((constructor)) void map_report()
{
    const char *path = std::getenv("NO_TMPFILE_REPORT");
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

} // namespace

// The C library names the parameters with reserved identifiers.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open(const char *path, int flags, ...)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        const char *given = std::getenv("NO_TMPFILE_ERRNO");
        int refused = given == nullptr
                          ? EOPNOTSUPP
                          : static_cast<int>(std::strtol(given, nullptr, 10));
        char line[64];
        if (refused == EOPNOTSUPP)
            say("refused O_TMPFILE EOPNOTSUPP\n");
        else if (refused == EISDIR)
            say("refused O_TMPFILE EISDIR\n");
        else {
            std::snprintf(line, sizeof line, "refused O_TMPFILE %d\n", refused);
            say(line);
        }
        errno = refused;
        return -1;
    }
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        // The analyzer misses the va_start just above.
        // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open64(const char *path, int flags, ...)
    __attribute__((alias("open")));
