#include "config.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#define CONFIG_DIR "/etc"

extern const char CONFIG[] = CONFIG_DIR "/quorvel.conf";

namespace
{

// The white space of the C locale: blank, and tab through carriage return.
bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int skip_space(std::FILE *stream)
{
    int c = getc_unlocked(stream);
    while (is_space(c))
        c = getc_unlocked(stream);
    return c;
}

// A name is only worth writing if the file then yields that same name.
const char *usable(const char *name)
{
    if (name == nullptr || *name == '\0')
        return nullptr;
    for (const char *p = name; *p != '\0'; ++p)
        if (is_space(static_cast<unsigned char>(*p)))
            return nullptr;
    return name;
}

// Services, cron jobs and containers have no login; the account of the real
// user ID then names whoever runs the program.
const char *login_name()
{
    const char *name = usable(getlogin());
    if (name != nullptr)
        return name;
    const passwd *account = getpwuid(getuid());
    return account == nullptr ? nullptr : usable(account->pw_name);
}

bool write_all(int fd, const char *bytes, std::size_t length)
{
    while (length > 0) {
        ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

// The content reaches the disk before the file gets its name, so the name
// never stands for an empty or partial file, not even after a power cut.
bool fill(int fd, const char *name)
{
    static constexpr char key[] = "user = ";
    return write_all(fd, key, sizeof key - 1) &&
           write_all(fd, name, std::strlen(name)) && fsync(fd) == 0;
}

// link(2) never replaces an existing name: when CONFIG is already there,
// put there by another run in the meantime or unreadable all along, it is
// left as it is and the caller reads it, or fails to.
bool link_config(const char *from, int flags)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, CONFIG, flags) == 0 ||
           errno == EEXIST;
}

enum class placed { yes, no, unsupported };

// Writes the file with no name in the directory and names it once whole,
// so that no run, however it ends, leaves anything else behind.
placed place_unnamed(const char *name)
{
    int fd = open(CONFIG_DIR, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR ? placed::unsupported
                                                      : placed::no;
    char self[32];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    placed result = placed::no;
    if (fill(fd, name)) {
        if (link_config(self, AT_SYMLINK_FOLLOW))
            result = placed::yes;
        else if (errno == ENOENT) // no /proc to name the file through
            result = placed::unsupported;
    }
    close(fd);
    return result;
}

// For file systems without unnamed files: a hidden temporary name, removed
// again on every path.
bool place_named(const char *name)
{
    char temp[] = CONFIG_DIR "/.quorvel.conf.XXXXXX";
    int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mask = umask(0);
    umask(mask);
    bool whole = fchmod(fd, 0666 & ~mask) == 0 && fill(fd, name);
    whole = close(fd) == 0 && whole;
    bool linked = whole && link_config(temp, 0);
    unlink(temp);
    return linked;
}

} // namespace

std::FILE *open_config()
{
    return std::fopen(CONFIG, "r");
}

std::size_t match_config_user(std::FILE *stream, char *name)
{
    for (const char *key = "user"; *key != '\0'; ++key)
        if (getc_unlocked(stream) != *key)
            return 0;
    if (skip_space(stream) != '=')
        return 0;

    int c = skip_space(stream);
    std::size_t length = 0;
    while (c != EOF && !is_space(c)) {
        name[length++] = static_cast<char>(c);
        if (length == USER_NAME_MAX)
            break;
        c = getc_unlocked(stream);
    }
    // A read error would otherwise pass a cut name off as the whole one.
    if (length == 0 || std::ferror(stream))
        return 0;
    name[length] = '\0';
    return length;
}

bool create_config()
{
    const char *name = login_name();
    if (name == nullptr)
        return false;
    placed result = place_unnamed(name);
    if (result == placed::unsupported)
        return place_named(name);
    return result == placed::yes;
}
