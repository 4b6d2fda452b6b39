#ifndef QUORVEL_STREAM_OF_H
#define QUORVEL_STREAM_OF_H

#include <sys/mman.h>
#include <unistd.h>

#include "config.h"

// A configuration stream over bytes held in an anonymous file, read as the
// configuration file would be. Its fd is negative if it could not be made.
inline config_stream stream_of(const void *bytes, std::size_t size)
{
    config_stream stream{};
    stream.fd = memfd_create("quorvel.conf", MFD_CLOEXEC);
    if (stream.fd >= 0 &&
        (write(stream.fd, bytes, size) != static_cast<ssize_t>(size) ||
         lseek(stream.fd, 0, SEEK_SET) != 0)) {
        close(stream.fd);
        stream.fd = -1;
    }
    return stream;
}

#endif
