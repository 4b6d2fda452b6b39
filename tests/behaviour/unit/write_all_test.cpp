// write_all: it carries on through partial writes, a full pipe and an
// interrupted wait; and it fails, never succeeds, where the bytes cannot go
// and where a write takes nothing and gives no error.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io.h"

// A descriptor whose writes take nothing and report no error, as some
// devices and file systems do: write(2) as the C library makes it, but for
// that one descriptor. Defined here, it stands in for the C library's in
// the whole test program.
static int refusing_fd = -1;

// The C library names the parameters with reserved identifiers.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t write(int fd, const void *bytes, size_t length)
{
    if (fd == refusing_fd)
        return 0;
    return syscall(SYS_write, fd, bytes, length);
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

extern "C" void drain_some(int /*signal*/)
{
    int saved = errno;
    ssize_t got = read(drain_fd, drained + drained_length, 8192);
    if (got > 0)
        drained_length = drained_length + static_cast<std::size_t>(got);
    errno = saved;
}

// Takes what is left once the writer is done.
void drain_rest()
{
    while (drained_length < sizeof drained) {
        ssize_t got = read(drain_fd, drained + drained_length, 65536);
        if (got <= 0)
            return;
        drained_length = drained_length + static_cast<std::size_t>(got);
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

    struct sigaction drain {
    };
    drain.sa_handler = drain_some;
    ASSERT_EQ(sigaction(SIGALRM, &drain, nullptr), 0);
    const itimerval every_ms{{0, 1000}, {0, 1000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every_ms, nullptr), 0);
    bool written = write_all(ends[1], sent.data(), sent.size());
    const itimerval stop{};
    setitimer(ITIMER_REAL, &stop, nullptr);
    close(ends[1]);
    drain_rest();
    close(ends[0]);

    EXPECT_TRUE(written);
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
