#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "io.h"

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

// A non-blocking pipe holds far less than is written, and its reader takes
// a little at a time: the writer meets partial writes and a pipe that is
// full for now, and must carry on through both.
TEST(write_all, carries_on_through_partial_writes_and_a_full_pipe)
{
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    ASSERT_EQ(fcntl(ends[0], F_SETFL, 0), 0);
    const std::string sent = pattern(1 << 20);

    std::string received;
    std::thread reader([&] {
        char chunk[1000];
        ssize_t got = 0;
        while ((got = read(ends[0], chunk, sizeof chunk)) > 0)
            received.append(chunk, static_cast<std::size_t>(got));
    });
    bool written = write_all(ends[1], sent.data(), sent.size());
    close(ends[1]);
    reader.join();
    close(ends[0]);

    EXPECT_TRUE(written);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes arrived out of order";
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

} // namespace
