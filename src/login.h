#ifndef QUORVEL_LOGIN_H
#define QUORVEL_LOGIN_H

#include <stddef.h>

#include "user_name.h"

// Finds the login name of whoever runs the program and copies it,
// zero-terminated, into name[USER_NAME_MAX + 1]. Returns its length, or 0
// when there is no name that can be recorded for sure: none at all, one
// that the configuration file would not give back whole, or a look-up that
// failed. It reads only what the kernel and the account database say,
// never the environment.
size_t login_name(char *name);

#endif
