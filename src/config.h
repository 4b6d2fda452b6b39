#ifndef QUORVEL_CONFIG_H
#define QUORVEL_CONFIG_H

#include <stddef.h>

#include "user_name.h"

// The configuration file names the user to greet: "user = NAME", where each
// blank may be any white space, line feeds included, or none.
extern const char CONFIG[]; // "/etc/quorvel.conf"

// A buffered read stream on the configuration file. It reads with read(2)
// into a buffer of its own, so that reading it needs no heap: the file is
// short, and stdio's allocations would cost more than the rest of the run.
// The buffer takes 4096 bytes at a time, as stdio's would.
struct config_stream {
    int fd;
    bool failed; // a read failed: what was read may be cut short
    size_t next; // the next byte of buffer to hand out
    size_t end;  // the end of the bytes read into buffer
    unsigned char buffer[4096];
};

// Opens CONFIG for reading as *stream; false when it cannot be opened, for
// any reason. The caller closes an opened stream with close_config.
bool open_config(config_stream *stream);

void close_config(config_stream *stream);

// Matches "user = NAME" from the first byte of a freshly opened stream and
// copies NAME, cut to its first USER_NAME_MAX bytes and zero-terminated,
// into name[USER_NAME_MAX + 1]. Returns the length copied (1 to
// USER_NAME_MAX), or 0 when there is no match or a read failed.
size_t match_config_user(config_stream *stream, char *name);

// Creates CONFIG from the login name of whoever runs the program. An
// existing file is never touched.
//
// Returns true only when CONFIG exists afterwards and is on disk to stay.
// It may have been written by this run, by another run that got there
// first, or been there all along (a file this run could not open).
//
// Returns false, whether or not CONFIG exists, when this run:
// - may not write in CONFIG's folder;
// - has no login name it can record for sure: none, a failed look-up, or
//   a name that the file would not give back whole. Nothing is written;
// - cannot make the file whole and on disk.
bool create_config();

#endif
