#include "io.h"

#include <poll.h>
#include <unistd.h>

bool write_all(int fd, const void *bytes, size_t length)
{
    const char *next = static_cast<const char *>(bytes);
    while (length > 0) {
        ssize_t written = write(fd, next, length);
        if (written > 0) {
            next += written;
            length -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A non-blocking pipe or socket that is full for now.
            pollfd ready{fd, POLLOUT, 0};
            if (retry_interrupted([&] { return poll(&ready, 1, -1); }) >= 0)
                continue;
        }
        // An error, or nothing taken and no error given, which asking again
        // might never end.
        return false;
    }
    return true;
}
