#ifndef QUORVEL_USER_NAME_H
#define QUORVEL_USER_NAME_H

#include <stddef.h>

// A user name as the configuration file holds it: 1 to USER_NAME_MAX bytes,
// none of them white space. The file's reader and the rules for login names
// both keep to it.

// Longest name a match yields; longer names are cut to this many bytes.
inline constexpr size_t USER_NAME_MAX = 100;

// The white space of the C locale, which ends a name: blank, and tab
// through carriage return. Every other byte is a name byte.
inline bool is_white_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

#endif
