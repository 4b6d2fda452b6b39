// write_all: it carries on through partial writes, a full pipe and an
// interrupted wait, each of which the kernel is seen to give it, and every
// byte arrives once and in order; and it fails, never succeeds, where the
// bytes cannot go and where a write takes nothing and gives no error.

// The poll(2) below stands in for the C library's, which a fortified
// glibc header defines inline, and clang takes that for a redefinition.
#undef _FORTIFY_SOURCE

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io.h"

// write(2) and poll(2) as the C library makes them, defined here so that
// they stand in for the C library's in the whole test program: but for a
// descriptor whose writes take nothing and report no error, as some
// devices and file systems do; and counting, on the descriptor watched,
// what the kernel gave the writer.
static int refusing_fd = -1;
static int watched_fd = -1;
static struct {
    int partial_writes, full_pipes, interrupted_polls;
} met;

// The C library names the parameters with reserved identifiers.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void *bytes, size_t length)
{
    if (fd == refusing_fd)
        return 0;
    ssize_t written = syscall(SYS_write, fd, bytes, length);
    if (fd == watched_fd && written > 0 &&
        static_cast<size_t>(written) < length)
        ++met.partial_writes;
    if (fd == watched_fd && written < 0 && errno == EAGAIN)
        ++met.full_pipes;
    return written;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int poll(pollfd *fds, nfds_t count, int timeout)
{
    timespec limit{timeout / 1000, timeout % 1000 * 1000000L};
    int ready = ppoll(fds, count, timeout < 0 ? nullptr : &limit, nullptr);
    if (count == 1 && fds[0].fd == watched_fd && ready < 0 && errno == EINTR)
        ++met.interrupted_polls;
    return ready;
}

namespace
{

// Bytes that show where each came from, so that a byte written twice or
// skipped shows.
std::string pattern(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i % 251);
    return bytes;
}

// The pipe's reader: a timer's signal that takes a little of what waits in
// the pipe each time it comes. A signal, not a thread or a process, so that
// the test runs the same under an emulator.
int drain_fd = -1;
char drained[2 << 20];
volatile std::size_t drained_length = 0;

// Takes at most `most` bytes of what waits in the pipe, and never more than
// `drained` has room for; what read(2) gave.
ssize_t take(std::size_t most)
{
    std::size_t room = std::min(most, sizeof drained - drained_length);
    if (room == 0)
        return 0;
    ssize_t got = read(drain_fd, drained + drained_length, room);
    if (got > 0)
        drained_length = drained_length + static_cast<std::size_t>(got);
    return got;
}

extern "C" void drain_some(int /*signal*/)
{
    int saved = errno;
    take(8192);
    errno = saved;
}

// Takes what is left once the writer is done.
void drain_rest()
{
    while (take(65536) > 0) {
    }
}

// A non-blocking pipe holds far less than is written, and it is only
// drained a little at a time by a signal that interrupts the wait: the
// writer meets partial writes, a pipe that is full for now, and an
// interrupted poll, and must carry on through all three.
TEST(write_all, carries_on_through_partial_writes_and_a_full_pipe)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    drain_fd = ends[0];
    drained_length = 0;
    const std::string sent = pattern(1 << 20);
    watched_fd = ends[1];
    met = {};

    struct sigaction drain {
    };
    drain.sa_handler = drain_some;
    ASSERT_EQ(sigaction(SIGALRM, &drain, nullptr), 0);
    const itimerval every_ms{{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
    bool written = write_all(ends[1], sent.data(), sent.size());
    const itimerval stop{};
    setitimer(ITIMER_REAL, &stop, nullptr);
    watched_fd = -1;
    close(ends[1]);
    drain_rest();
    close(ends[0]);

    EXPECT_GT(met.partial_writes, 0) << "no write was partial";
    EXPECT_GT(met.full_pipes, 0) << "the pipe was never full";
    EXPECT_GT(met.interrupted_polls, 0) << "no wait was interrupted";
    EXPECT_TRUE(written) << "write_all gave up";
    ASSERT_EQ(drained_length, sent.size());
    EXPECT_TRUE(std::string(drained, sent.size()) == sent)
        << "the bytes arrived doubled or out of order";
}

TEST(write_all, fails_where_the_bytes_cannot_go)
{
    const std::string sent = pattern(100);
    struct destination {
        const char *path;
        int flags;
    };
    // A full device, and a descriptor open for reading only.
    for (destination to : {destination{"/dev/full", O_WRONLY},
                           destination{"/dev/null", O_RDONLY}}) {
        int fd = open(to.path, to.flags | O_CLOEXEC);
        ASSERT_GE(fd, 0) << to.path;
        EXPECT_FALSE(write_all(fd, sent.data(), sent.size())) << to.path;
        close(fd);
    }
}

TEST(write_all, fails_when_nothing_is_taken)
{
    const std::string sent = pattern(100);
    refusing_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(refusing_fd, 0);
    EXPECT_FALSE(write_all(refusing_fd, sent.data(), sent.size()));
    close(refusing_fd);
    refusing_fd = -1;
}

} // namespace
