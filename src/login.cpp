#include "login.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "io.h"
#include "user_name.h"

// The C library's getlogin is not used. musl's returns the LOGNAME
// environment variable, which anyone may set to any name. glibc's reads the
// same kernel record as below, but where that fails it falls back on the
// terminal's records of who logged in on it (utmp), for the terminal on
// standard input, and it does not tell a process with no login from a
// look-up that failed. So the record is read
// here, the same way on every C library.

namespace
{

// What asking for a name came to: a name to record; nothing to be found
// there; a name the file would not give back whole (unfit); or a look-up
// that failed, which says nothing of whom the system would have named.
// Only `none` lets another name stand in.
enum class lookup { found, none, unfit, failed };

// Keeps `name` if the file would give it back whole: 1 to USER_NAME_MAX
// bytes, none of them white space. An empty name would make a file that no
// later run can read.
lookup keep(const char *name, char *kept, size_t *length)
{
    size_t count = 0;
    for (; name[count] != '\0'; ++count)
        if (count == USER_NAME_MAX ||
            is_white_space(static_cast<unsigned char>(name[count])))
            return lookup::unfit;
    if (count == 0)
        return lookup::unfit;
    memcpy(kept, name, count + 1);
    *length = count;
    return lookup::found;
}

// What a look-up of an account came to, `error` being getpwuid_r's answer.
lookup named(int error, const passwd *found, char *kept, size_t *length)
{
    if (error != 0)
        return lookup::failed;
    if (found == nullptr)
        return lookup::none;
    return keep(found->pw_name, kept, length);
}

// The name of the account with the user ID `uid`, and its length. Most
// entries fit in the first buffer. A larger one (a long comment field,
// home or shell) gets ERANGE there, and is asked for again with room for
// 1 MiB, on the heap, which the look-up itself uses anyway. An entry
// larger still counts as a failed look-up.
lookup account_name(uid_t uid, char *kept, size_t *length)
{
    passwd entry{};
    passwd *found = nullptr;
    char scratch[16384];
    int error = getpwuid_r(uid, &entry, scratch, sizeof scratch, &found);
    if (error == ERANGE) {
        constexpr size_t ROOM = size_t{1} << 20;
        char *room = static_cast<char *>(malloc(ROOM));
        if (room == nullptr)
            return lookup::failed;
        error = getpwuid_r(uid, &entry, room, ROOM, &found);
        lookup result = named(error, found, kept, length);
        free(room);
        return result;
    }
    return named(error, found, kept, length);
}

// The user ID that the kernel recorded as the process's login, in *uid.
lookup login_uid(uid_t *uid)
{
    int fd = retry_interrupted(
        [] { return open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC); });
    // The file is missing where the kernel records no logins, and also
    // where /proc is not mounted; both are taken for no login. Any other
    // failure (no descriptor left, no right to read it) says nothing of
    // whether a login was recorded.
    if (fd < 0)
        return errno == ENOENT ? lookup::none : lookup::failed;
    char digits[16];
    ssize_t got = retry_interrupted(
        [fd, &digits] { return read(fd, digits, sizeof digits); });
    close(fd);
    if (got <= 0 || got == sizeof digits)
        return lookup::failed;
    unsigned long long value = 0;
    for (ssize_t i = 0; i < got; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return lookup::failed;
        value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    // Without a login the kernel holds (uid_t) -1 there.
    if (value >= static_cast<uid_t>(-1))
        return lookup::none;
    *uid = static_cast<uid_t>(value);
    return lookup::found;
}

} // namespace

// Services, cron jobs and containers may have no login, or one that their
// accounts do not know; the account of the real user ID then names whoever
// runs the program. A failed look-up never lets another user's name stand
// in: the right name is only out of reach for now.
size_t login_name(char *name)
{
    uid_t uid = 0;
    size_t length = 0;
    lookup login = login_uid(&uid);
    if (login == lookup::found)
        login = account_name(uid, name, &length);
    if (login == lookup::none)
        login = account_name(getuid(), name, &length);
    return login == lookup::found ? length : 0;
}
