#ifndef QUORVEL_IO_H
#define QUORVEL_IO_H

#include <errno.h>
#include <stddef.h>

// Makes a system call again for as long as a signal interrupts it: call()
// returns a negative value with errno set when it fails.
template <typename Call> auto retry_interrupted(Call call)
{
    auto result = call();
    while (result < 0 && errno == EINTR)
        result = call();
    return result;
}

// Writes all `length` bytes of `bytes` to `fd`, however many calls that
// takes: an interrupted write is made again, a partial one is carried on,
// and a descriptor that would block is waited on until it takes more.
// False when the bytes cannot all be written.
bool write_all(int fd, const void *bytes, size_t length);

#endif
