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

// The size of the longest greeting, with a name of USER_NAME_MAX bytes.
constexpr size_t LONGEST_GREETING_SIZE = (sizeof BANNER - 1) +
                                         (sizeof HELLO - 1) + USER_NAME_MAX +
                                         (sizeof FAREWELL - 1);

// Standard output: everything the run says is gathered here, in the order
// said, and leaves in one write(2) as the run ends, or in as many as it
// takes when standard output takes less at a time. The run needs no stdio
// and no heap for it.
struct {
    char bytes[LONGEST_GREETING_SIZE];
    size_t length;
} out;

// The buffer is sized for a greeting; the failure report must fit too.
static_assert(sizeof out.bytes >= (sizeof BANNER - 1) + (sizeof FAILURE - 1),
              "the failure report fits in the output");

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

    // A file that cannot be opened for reading is created: on a first run
    // it is missing. Where the file is there but this run may not read it,
    // the file is left as it is and the run fails: create_config either
    // fails, or succeeds and the second open fails as the first did.
    config_stream config;
    bool opened = open_config(&config);
    if (!opened && create_config())
        opened = open_config(&config);
    if (!opened)
        return fail();

    char name[USER_NAME_MAX + 1];
    size_t length = match_config_user(&config, name);
    close_config(&config);
    if (length == 0)
        return fail();

    say(HELLO);
    say(name, length);
    say(FAREWELL);
    return finish(0);
}
