#include "config.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io.h"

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
        ssize_t got = retry_interrupted([stream] {
            return read(stream->fd, stream->buffer, sizeof stream->buffer);
        });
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

// The written form, "user = NAME", of the login name to record.
struct content {
    char bytes[sizeof "user = " - 1 + USER_NAME_MAX];
    std::size_t length;
};

// What asking for a name came to: a name to write, nothing to be found
// there, or no name that can be written. A look-up that failed gives no
// name either, since it says nothing of whom the system would have named.
enum class lookup { found, none, refused };

// Keeps `name` as the content to write, if the file would give it back
// whole: 1 to USER_NAME_MAX bytes, none of them white space.
lookup keep(const char *name, content *user)
{
    static constexpr char key[] = "user = ";
    std::size_t length = 0;
    for (; name[length] != '\0'; ++length)
        if (length == USER_NAME_MAX ||
            is_space(static_cast<unsigned char>(name[length])))
            return lookup::refused;
    if (length == 0)
        return lookup::refused;
    char *end = static_cast<char *>(mempcpy(user->bytes, key, sizeof key - 1));
    end = static_cast<char *>(mempcpy(end, name, length));
    user->length = static_cast<std::size_t>(end - user->bytes);
    return lookup::found;
}

// The name of the account with the user ID `uid`.
lookup account_name(uid_t uid, content *user)
{
    passwd entry{};
    passwd *found = nullptr;
    char scratch[16384];
    if (getpwuid_r(uid, &entry, scratch, sizeof scratch, &found) != 0)
        return lookup::refused;
    if (found == nullptr)
        return lookup::none;
    return keep(found->pw_name, user);
}

// The user ID that the kernel recorded as the process's login, in *uid.
lookup login_uid(uid_t *uid)
{
    int fd = retry_interrupted(
        [] { return open("/proc/self/loginuid", O_RDONLY | O_CLOEXEC); });
    if (fd < 0) // no /proc, or a kernel that records no logins
        return errno == ENOENT ? lookup::none : lookup::refused;
    char digits[16];
    ssize_t got = retry_interrupted(
        [fd, &digits] { return read(fd, digits, sizeof digits); });
    close(fd);
    if (got <= 0 || got == sizeof digits)
        return lookup::refused;
    unsigned long long value = 0;
    for (ssize_t i = 0; i < got; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return lookup::refused;
        value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    }
    // Without a login the kernel holds (uid_t) -1 there.
    if (value >= static_cast<uid_t>(-1))
        return lookup::none;
    *uid = static_cast<uid_t>(value);
    return lookup::found;
}

// The login name of whoever runs the program. Services, cron jobs and
// containers may have no login, or one that their accounts do not know;
// the account of the real user ID then names whoever runs the program. The
// C library's answer does not tell those cases from a look-up that failed,
// when the right name is only out of reach for now, so they are told apart
// here, and a failed look-up never lets another user's name stand in.
lookup login_name(content *user)
{
    char name[LOGIN_NAME_MAX + 1];
    if (getlogin_r(name, sizeof name) == 0)
        return keep(name, user);
    uid_t uid = 0;
    lookup login = login_uid(&uid);
    if (login == lookup::found)
        login = account_name(uid, user);
    if (login != lookup::none)
        return login;
    return account_name(getuid(), user);
}

// The content reaches the disk before the file gets its name, so the name
// never stands for an empty or partial file, not even after a power cut.
bool fill(int fd, const content &user)
{
    return write_all(fd, user.bytes, user.length) &&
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
    std::size_t count = 0;
    do
        digits[count++] = static_cast<char>('0' + fd % 10);
    while ((fd /= 10) > 0);
    std::memcpy(path, prefix, sizeof prefix - 1);
    std::size_t at = sizeof prefix - 1;
    while (count > 0)
        path[at++] = digits[--count];
    path[at] = '\0';
}

enum class placed { yes, no, unsupported };

// Writes the file with no name in the directory and names it once whole,
// so that no run, however it ends, leaves anything else behind.
placed place_unnamed(const content &user)
{
    int fd = retry_interrupted([] {
        return open(CONFIG_DIR, O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
    });
    // Kernels older than unnamed files take the flags for a directory.
    if (fd < 0)
        return errno == EOPNOTSUPP || errno == EISDIR ? placed::unsupported
                                                      : placed::no;
    placed result = placed::no;
    if (fill(fd, user)) {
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

// For file systems without unnamed files: a hidden temporary name, removed
// again on every path on which the run lives to do so. A run cut short
// before that (killed, or a power cut) leaves it behind; without a lock it
// cannot be told from the file of a run still under way, so it stays.
bool place_named(const content &user)
{
    static constexpr char pattern[] = CONFIG_DIR "/.quorvel.conf.XXXXXX";
    char temp[sizeof pattern];
    // A failed try may leave its guess in place of the Xs.
    int fd = retry_interrupted([&temp] {
        std::memcpy(temp, pattern, sizeof pattern);
        return mkostemp(temp, O_CLOEXEC);
    });
    if (fd < 0)
        return false;
    mode_t mask = umask(0);
    umask(mask);
    bool whole = fchmod(fd, 0666 & ~mask) == 0 && fill(fd, user);
    // The content is on disk by now: an interrupted close has still
    // released the descriptor and lost nothing.
    whole = (close(fd) == 0 || errno == EINTR) && whole;
    bool linked = whole && link_config(temp, 0);
    retry_interrupted([&temp] { return unlink(temp); });
    return linked && sync_dir();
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
    content user{};
    if (login_name(&user) != lookup::found)
        return false;

    // Past a file-size limit a write fails with EFBIG, as any other failed
    // write does, instead of the signal ending the run with a file half
    // made.
    struct sigaction ignore {
    };
    struct sigaction previous {
    };
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGXFSZ, &ignore, &previous) != 0)
        return false;
    placed result = place_unnamed(user);
    if (result == placed::unsupported)
        result = place_named(user) ? placed::yes : placed::no;
    sigaction(SIGXFSZ, &previous, nullptr);
    return result == placed::yes;
}
