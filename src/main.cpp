#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "config.h"
#include "io.h"

namespace
{

constexpr char BANNER[] = "QUORVEL VERSION. " QUORVEL_VERSION ".\n"
                          "Copyright (C) 2026 The Quorvel developers.\n"
                          "\n";
constexpr char HELLO[] = "Hello, ";
constexpr char FAREWELL[] = "\n"
                            "\n"
                            "Thank you for using Quorvel!\n"
                            "Good bye.\n";
constexpr char FAILURE[] = "Hmmm....\n";

// Standard output: everything the run says is gathered here, in the order
// said, and leaves in one write(2) as the run ends, or in as many as it
// takes when standard output takes less at a time. The run needs no stdio
// and no heap for it.
struct {
    char bytes[sizeof BANNER + sizeof HELLO + USER_NAME_MAX + sizeof FAREWELL];
    size_t length;
} out;

// The copies are checked against the room left in the buffer, which is
// only known at run time, when the build fortifies libc calls.
void say(const char *text, size_t length)
{
    memcpy(out.bytes + out.length, text, length);
    out.length += length;
}

template <size_t N> void say(const char (&text)[N])
{
    say(text, N - 1);
}

// Flushes standard output and yields the exit status. A greeting that never
// reached standard output greeted nobody, so a run that cannot say
// everything fails.
int finish(int status)
{
    if (!write_all(STDOUT_FILENO, out.bytes, out.length))
        return 1;
    return status;
}

int fail()
{
    say(FAILURE);
    return finish(1);
}

} // namespace

int main()
{
    say(BANNER);

    // Past a file-size limit, on standard output or on the file a first
    // run makes, a write fails with EFBIG like any other failed write, and
    // the run reports it with status 1, instead of the signal killing it.
    struct sigaction ignore {
    };
    ignore.sa_handler = SIG_IGN;
    if (sigaction(SIGXFSZ, &ignore, nullptr) != 0)
        return fail();

    // A file that cannot be opened is made afresh: on a first run it is
    // missing, but it may also be one this run may not read, which
    // create_config leaves as it is.
    config_stream config;
    bool opened = open_config(&config);
    if (!opened && create_config())
        opened = open_config(&config);
    if (!opened)
        return fail();

    // The name is matched straight into its place in the greeting, after
    // room for HELLO; it is only said once it is known to be there.
    char *user = out.bytes + out.length + sizeof HELLO - 1;
    size_t length = match_config_user(&config, user);
    close_config(&config);
    if (length == 0)
        return fail();

    say(HELLO);
    out.length += length;
    say(FAREWELL);
    return finish(0);
}
