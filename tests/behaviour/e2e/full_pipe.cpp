// full_pipe COMMAND [ARG...]: runs COMMAND with its standard output on a
// non-blocking pipe that is full when COMMAND starts and is only drained a
// moment later, then copies to standard output what COMMAND wrote. Exits
// with COMMAND's status, or 128 and the signal that ended it.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return fail();
    // Whole pages first, then single bytes, so that no room at all is left.
    static char block[PIPE_BUF];
    long pages = fill(ends[1], block, sizeof block);
    long bytes = fill(ends[1], block, 1);
    if (pages < 0 || bytes < 0)
        return fail();
    long filler = pages + bytes;

    pid_t child = fork();
    if (child < 0)
        return fail();
    if (child == 0) {
        if (dup2(ends[1], STDOUT_FILENO) < 0)
            _exit(fail());
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    close(ends[1]);

    const timespec moment{0, 200L * 1000 * 1000};
    nanosleep(&moment, nullptr);
    if (fcntl(ends[0], F_SETFL, 0) != 0)
        return fail();
    for (;;) {
        ssize_t got = read(ends[0], block, sizeof block);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail();
        if (got == 0)
            break;
        long skip = got < filler ? got : filler;
        filler -= skip;
        if (write(STDOUT_FILENO, block + skip,
                  static_cast<size_t>(got - skip)) != got - skip)
            return fail();
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return fail();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
