#include "config.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io.h"
#include "login.h"

#define CONFIG_DIR "/etc"

extern const char CONFIG[] = CONFIG_DIR "/quorvel.conf";

namespace
{

// The next byte of the stream, or -1 at its end or on a read error.
int next_byte(config_stream *stream)
{
    if (stream->next == stream->end) {
        ssize_t got = retry_interrupted([stream] {
            return read(stream->fd, stream->buffer, sizeof stream->buffer);
        });
        if (got <= 0) {
            if (got < 0)
                stream->failed = true;
            return -1;
        }
        stream->next = 0;
        stream->end = static_cast<size_t>(got);
    }
    return stream->buffer[stream->next++];
}

int skip_space(config_stream *stream)
{
    int c = next_byte(stream);
    while (is_white_space(c))
        c = next_byte(stream);
    return c;
}

// The written form, "user = NAME", of the login name to record.
struct content {
    char bytes[sizeof "user = " - 1 + USER_NAME_MAX + 1];
    size_t length;
};

// The content reaches the disk before the file gets its name, so the name
// never stands for an empty or partial file, not even after a power cut.
bool fill(int fd, const content &text)
{
    return write_all(fd, text.bytes, text.length) &&
           retry_interrupted([fd] { return fsync(fd); }) == 0;
}

// A name given or taken in the directory is only sure to outlast a power
// cut once the directory itself has reached the disk.
bool sync_dir()
{
    int fd = retry_interrupted(
        [] { return open(CONFIG_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        return false;
    bool synced = retry_interrupted([fd] { return fsync(fd); }) == 0;
    close(fd);
    return synced;
}

// link(2) never replaces an existing name: when CONFIG is already there,
// put there by another run in the meantime or unreadable all along, it is
// left as it is and the caller reads it, or fails to.
bool link_config(const char *from, int flags)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, CONFIG, flags) == 0 ||
           errno == EEXIST;
}

// "/proc/self/fd/N", the name that an open descriptor has in /proc.
void name_of_fd(int fd, char (&path)[32])
{
    static constexpr char prefix[] = "/proc/self/fd/";
    char digits[12];
    size_t count = 0;
    do
        digits[count++] = static_cast<char>('0' + fd % 10);
    while ((fd /= 10) > 0);
    memcpy(path, prefix, sizeof prefix - 1);
    size_t at = sizeof prefix - 1;
    while (count > 0)
        path[at++] = digits[--count];
    path[at] = '\0';
}

enum class placed { yes, no, unsupported };

// Opens a file with no name in the directory, for writing. A file system
// without unnamed files refuses it (EOPNOTSUPP); a kernel older than them
// takes the flags for opening the directory itself for writing (EISDIR).
// Either way, a temporary name serves: *unsupported says so.
int open_unnamed(bool *unsupported)
{
    int fd = retry_interrupted([] {
        return open(CONFIG_DIR, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    });
    *unsupported = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR);
    return fd;
}

// Writes the unnamed file `fd` and names it once whole, so that no run,
// however it ends, leaves anything else behind. Closes `fd`.
placed place_unnamed(int fd, const content &text)
{
    placed result = placed::no;
    if (fill(fd, text)) {
        char self[32];
        name_of_fd(fd, self);
        if (link_config(self, AT_SYMLINK_FOLLOW))
            result = sync_dir() ? placed::yes : placed::no;
        else if (errno == ENOENT) // no /proc to name the file through
            result = placed::unsupported;
    }
    close(fd);
    return result;
}

// Where no unnamed file can be made or named (a file system or kernel
// without them, or no /proc), the file is written under a hidden temporary
// name. The name is made:
// - before the login name is looked up, where no unnamed file can be made;
// - after the look-up, where one was made but cannot be named.
// The run unlinks the name again on every path on which it lives to do so;
// an unlink that fails leaves it. So does a run cut short before then
// (killed, or a power cut): without a lock, such a name cannot be told from
// the file of a run still under way, so it stays.
constexpr char PATTERN[] = CONFIG_DIR "/.quorvel.conf.XXXXXX";
using temporary = char[sizeof PATTERN];

int open_named(temporary &temp)
{
    // A failed try may leave its guess in place of the Xs.
    return retry_interrupted([&temp] {
        memcpy(temp, PATTERN, sizeof PATTERN);
        return mkostemp(temp, O_CLOEXEC);
    });
}

void remove_named(const temporary &temp)
{
    retry_interrupted([&temp] { return unlink(temp); });
}

// Writes the file `fd`, open under the temporary name `temp`, names it
// once whole and removes the temporary name. Closes `fd`.
bool place_named(int fd, const temporary &temp, const content &text)
{
    mode_t mask = umask(0);
    umask(mask);
    bool whole = fchmod(fd, 0666 & ~mask) == 0 && fill(fd, text);
    // The content is on disk by now: an interrupted close has still
    // closed the descriptor and lost nothing.
    whole = (close(fd) == 0 || errno == EINTR) && whole;
    bool linked = whole && link_config(temp, 0);
    remove_named(temp);
    return linked && sync_dir();
}

// The written form of the login name, in *text; false when no name can be
// recorded for sure.
bool look_up(content *text)
{
    static constexpr char key[] = "user = ";
    memcpy(text->bytes, key, sizeof key - 1);
    size_t length = login_name(text->bytes + sizeof key - 1);
    text->length = sizeof key - 1 + length;
    return length > 0;
}

} // namespace

bool open_config(config_stream *stream)
{
    // A FIFO or a device in its place must not hold the run up: opened
    // without blocking, it yields what it has at once, or nothing.
    stream->fd = retry_interrupted(
        [] { return open(CONFIG, O_RDONLY | O_NONBLOCK | O_CLOEXEC); });
    stream->failed = false;
    stream->next = 0;
    stream->end = 0;
    return stream->fd >= 0;
}

void close_config(config_stream *stream)
{
    close(stream->fd);
}

size_t match_config_user(config_stream *stream, char *name)
{
    for (const char *key = "user"; *key != '\0'; ++key)
        if (next_byte(stream) != *key)
            return 0;
    if (skip_space(stream) != '=')
        return 0;

    int c = skip_space(stream);
    size_t length = 0;
    while (c >= 0 && !is_white_space(c)) {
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
    // The file is opened before the login name is looked up: a run that may
    // not write in the directory ends here, and asks no account database,
    // which may be a service on the network.
    bool unsupported = false;
    int fd = open_unnamed(&unsupported);
    temporary temp;
    bool named = false;
    if (fd < 0 && unsupported) {
        fd = open_named(temp);
        named = true;
    }
    if (fd < 0)
        return false;

    content text{};
    if (!look_up(&text)) {
        close(fd);
        if (named)
            remove_named(temp);
        return false;
    }
    if (named)
        return place_named(fd, temp, text);
    placed result = place_unnamed(fd, text);
    if (result != placed::unsupported)
        return result == placed::yes;
    fd = open_named(temp);
    return fd >= 0 && place_named(fd, temp, text);
}
