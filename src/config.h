#ifndef QUORVEL_CONFIG_H
#define QUORVEL_CONFIG_H

#include <cstddef>
#include <cstdio>

// The configuration file names the user to greet in one line, "user = NAME".
extern const char CONFIG[]; // "/etc/quorvel.conf"

// Longest name a match yields; longer names are cut to this many bytes.
inline constexpr std::size_t USER_NAME_MAX = 100;

// Opens CONFIG for reading; null when it cannot be opened, for any reason.
std::FILE *open_config();

// Matches "user = NAME" from the first byte of a freshly opened stream and
// copies NAME, zero-terminated, into name[USER_NAME_MAX + 1]. Returns the
// length of NAME (1 to USER_NAME_MAX), or 0 when there is no match.
std::size_t match_config_user(std::FILE *stream, char *name);

// Creates CONFIG from the login name of whoever runs the program. Returns
// true when CONFIG exists afterwards: written by this run, or by another run
// that got there first. An existing file is never touched.
bool create_config();

#endif
