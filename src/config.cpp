#include "config.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The next byte of the stream, or -1 at its end or on a read error.
int next_byte(config_stream *stream)
{
    if (stream->next == stream->end) {
        ssize_t got = read(stream->fd, stream->buffer, sizeof stream->buffer);
        if (got <= 0) {
            if (got < 0)
                stream->failed = true;
            return -1;
        }
        stream->next = 0;
        stream->end = static_cast<std::size_t>(got);
    }
    return stream->buffer[stream->next++];
}

int skip_space(config_stream *stream)
{
    int c = next_byte(stream);
    while (is_space(c))
        c = next_byte(stream);
    return c;
}

// The length of a name worth writing, one that the file then yields again,
// or 0.
std::size_t usable(const char *name)
{
    if (name == nullptr)
        return 0;
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length)
        if (is_space(static_cast<unsigned char>(name[length])))
            return 0;
    return length;
}

struct login {
    const char *name;
    std::size_t length;
};

// Services, cron jobs and containers have no login; the account of the real
// user ID then names whoever runs the program.
login login_name()
{
    const char *name = getlogin();
    std::size_t length = usable(name);
    if (length == 0) {
        const passwd *account = getpwuid(getuid());
        name = account == nullptr ? nullptr : account->pw_name;
        length = usable(name);
    }
    return {name, length};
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
bool fill(int fd, login user)
{
    static constexpr char key[] = "user = ";
    return write_all(fd, key, sizeof key - 1) &&
           write_all(fd, user.name, user.length) && fsync(fd) == 0;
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
placed place_unnamed(login user)
{
    int fd = open(CONFIG_DIR, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR ? placed::unsupported
                                                      : placed::no;
    placed result = placed::no;
    if (fill(fd, user)) {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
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
bool place_named(login user)
{
    char temp[] = CONFIG_DIR "/.quorvel.conf.XXXXXX";
    int fd = mkostemp(temp, O_CLOEXEC);
    if (fd < 0)
        return false;
    mode_t mask = umask(0);
    umask(mask);
    bool whole = fchmod(fd, 0666 & ~mask) == 0 && fill(fd, user);
    whole = close(fd) == 0 && whole;
    bool linked = whole && link_config(temp, 0);
    unlink(temp);
    return linked;
}

} // namespace

bool open_config(config_stream *stream)
{
    // A FIFO or a device in its place must not hold the run up: opened
    // without blocking, it yields what it has at once, or nothing.
    stream->fd = open(CONFIG, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    stream->failed = false;
    stream->next = 0;
    stream->end = 0;
    return stream->fd >= 0;
}

void close_config(config_stream *stream)
{
    close(stream->fd);
}

std::size_t match_config_user(config_stream *stream, char *name)
{
    for (const char *key = "user"; *key != '\0'; ++key)
        if (next_byte(stream) != *key)
            return 0;
    if (skip_space(stream) != '=')
        return 0;

    int c = skip_space(stream);
    std::size_t length = 0;
    while (c >= 0 && !is_space(c)) {
        name[length++] = static_cast<char>(c);
        if (length == USER_NAME_MAX)
            break;
        c = next_byte(stream);
    }
    // A read error would otherwise pass a cut name off as the whole one.
    if (length == 0 || stream->failed)
        return 0;
    name[length] = '\0';
    return length;
}

bool create_config()
{
    login user = login_name();
    if (user.length == 0)
        return false;
    placed result = place_unnamed(user);
    if (result == placed::unsupported)
        return place_named(user);
    return result == placed::yes;
}
