// Preloaded into the program to stand for a file system that cannot make
// unnamed files: open(2) with O_TMPFILE fails as it does there.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int open_without_tmpfile(const char *path, int flags, va_list args)
{
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    mode_t mode = (flags & O_CREAT) != 0 ? va_arg(args, mode_t) : 0;
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

} // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = open_without_tmpfile(path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    int fd = open_without_tmpfile(path, flags, args);
    va_end(args);
    return fd;
}
