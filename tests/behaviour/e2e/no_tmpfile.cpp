// Preloaded into the program to stand for a file system that cannot make
// unnamed files: open(2) with O_TMPFILE fails as it does there, with
// EOPNOTSUPP, or with the errno given in NO_TMPFILE_ERRNO (EISDIR, from
// kernels older than unnamed files, is 21).
// It defines both open and open64 itself, so the headers must not make the
// one the other, as they do for 64-bit offsets on 32-bit machines.
#undef _FILE_OFFSET_BITS
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The C library names the parameters with reserved identifiers.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int open(const char *path, int flags, ...)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        const char *given = std::getenv("NO_TMPFILE_ERRNO");
        errno = given == nullptr
                    ? EOPNOTSUPP
                    : static_cast<int>(std::strtol(given, nullptr, 10));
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
