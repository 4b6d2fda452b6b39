// full_pipe [-h MILLISECONDS] COMMAND [ARG...]: runs COMMAND with its
// standard output on a non-blocking pipe that is full when COMMAND starts
// and is only drained a moment later (200 ms, or MILLISECONDS), or as soon
// as COMMAND ends, then copies to standard output what COMMAND wrote. Exits
// with COMMAND's status, or 128 and the signal that ended it. A long hold
// makes sure that COMMAND finds the pipe full however late it starts on a
// busy machine.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace
{

int fail()
{
    static constexpr char message[] = "full_pipe: a system call failed\n";
    (void)!write(STDERR_FILENO, message, sizeof message - 1);
    return 125;
}

// Writes `size`-byte blocks until the pipe takes no more; the bytes taken.
long fill(int fd, const char *block, size_t size)
{
    long taken = 0;
    for (;;) {
        ssize_t written = write(fd, block, size);
        if (written < 0)
            return errno == EAGAIN ? taken : -1;
        taken += written;
    }
}

// Copies to standard output what came through the pipe after the first
// `filler` bytes, which were its own; false when that fails.
bool drain(int fd, long filler)
{
    static char block[PIPE_BUF];
    for (;;) {
        ssize_t got = read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        long skip = got < filler ? got : filler;
        filler -= skip;
        if (write(STDOUT_FILENO, block + skip,
                  static_cast<size_t>(got - skip)) != got - skip)
            return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    long hold = 200;
    int first = 1;
    if (argc > 3 && strcmp(argv[1], "-h") == 0) {
        hold = strtol(argv[2], nullptr, 10);
        first = 3;
    }
    if (argc <= first || hold <= 0)
        return 2;
    // SIGCHLD is taken by sigtimedwait below, not delivered.
    sigset_t child_ended;
    sigemptyset(&child_ended);
    sigaddset(&child_ended, SIGCHLD);
    if (sigprocmask(SIG_BLOCK, &child_ended, nullptr) != 0)
        return fail();
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail();
    // Whole pages first, then single bytes, so that no room at all is left.
    static const char block[PIPE_BUF] = {};
    long pages = fill(ends[1], block, sizeof block);
    long bytes = fill(ends[1], block, 1);
    if (pages < 0 || bytes < 0)
        return fail();

    pid_t child = fork();
    if (child < 0)
        return fail();
    if (child == 0) {
        if (dup2(ends[1], STDOUT_FILENO) < 0 ||
            sigprocmask(SIG_UNBLOCK, &child_ended, nullptr) != 0)
            _exit(fail());
        execvp(argv[first], argv + first);
        _exit(127);
    }
    close(ends[1]);

    // The pipe stays full for the hold, or until COMMAND has ended.
    const timespec moment{hold / 1000, hold % 1000 * 1000 * 1000};
    if (sigtimedwait(&child_ended, nullptr, &moment) < 0 && errno != EAGAIN &&
        errno != EINTR)
        return fail();
    if (fcntl(ends[0], F_SETFL, 0) != 0 || !drain(ends[0], pages + bytes))
        return fail();
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return fail();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
