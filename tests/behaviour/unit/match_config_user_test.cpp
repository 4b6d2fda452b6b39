// The matcher: each file content of the table yields its name, or no match;
// and a read that fails yields no match, not a name cut short.
#include <algorithm>
#include <cctype>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "config.h"
#include "stream_of.h"

namespace
{

// A stream that yields `content` and then ends.
config_stream yielding(const std::string &content)
{
    config_stream stream = stream_of(content.data(), content.size());
    EXPECT_GE(stream.fd, 0);
    return stream;
}

// A stream that yields the first `count` bytes of `content` and then fails
// to read, as on a disk error: they sit in its buffer already, and the next
// read is of a directory.
config_stream failing_after(const std::string &content, std::size_t count)
{
    config_stream stream{};
    EXPECT_LE(count, sizeof stream.buffer);
    stream.end = content.copy(reinterpret_cast<char *>(stream.buffer), count);
    stream.fd = open(".", O_RDONLY | O_DIRECTORY);
    EXPECT_GE(stream.fd, 0);
    return stream;
}

// Runs the matcher over the stream and closes it: the name it yields, or ""
// for no match.
std::string match(config_stream stream)
{
    char name[USER_NAME_MAX + 1];
    std::fill(std::begin(name), std::end(name), '#');
    std::size_t length = match_config_user(&stream, name);
    close_config(&stream);
    if (length == 0)
        return "";
    EXPECT_EQ(name[length], '\0') << "name not terminated";
    return std::string(name, length);
}

struct match_case {
    const char *what;
    std::string content;
    std::string name;
};

// Names the case in test listings, in place of its bytes.
void PrintTo(const match_case &c, std::ostream *out)
{
    *out << c.what;
}

const std::string a100(100, 'a');

// The stream's buffer: the cases that cross a read are sized from it.
constexpr std::size_t BUFFER = sizeof config_stream::buffer;

const match_case cases[] = {
    {"written form", "user = alice", "alice"},
    {"no blanks", "user=bob", "bob"},
    {"one item a line", "user\n=\nbob", "bob"},
    {"every kind of white space", "user \t\n\v\f\r= \t\n\v\f\rbob", "bob"},
    {"name ends at a blank", "user = bob smith", "bob"},
    {"name ends at a line feed", "user = bob\nuser = eve", "bob"},
    {"name ends at a carriage return", "user = bob\r\n", "bob"},
    {"name ends at a tab", "user = bob\tx", "bob"},
    {"name of 100 bytes", "user = " + a100, a100},
    {"name of 101 bytes is cut", "user = " + a100 + "b", a100},
    {"name of 150 bytes is cut", "user = " + a100 + std::string(50, 'c'), a100},
    {"bytes from 0x80 up", "user = caf\xc3\xa9\x80\xff", "caf\xc3\xa9\x80\xff"},
    {"multi-byte name cut inside a character",
     "user = " + std::string(99, 'a') + "\xc3\xa9",
     std::string(99, 'a') + "\xc3"},
    {"percent signs", "user = 50%s%n%%", "50%s%n%%"},
    {"second equals sign is a name byte", "user ==bob", "=bob"},
    {"zero byte is a name byte", std::string("user = a\0b c", 12),
     std::string("a\0b", 3)},
    {"single byte name", "user=x", "x"},
    {"white space over many reads",
     "user" + std::string(2 * BUFFER, ' ') + "=" +
         std::string(BUFFER + 7, '\n') + "bob",
     "bob"},
    {"name across two reads",
     "user =" + std::string(BUFFER - 6 - 50, ' ') + a100 + " more", a100},
    {"name from the first byte of a read",
     "user =" + std::string(BUFFER - 6, ' ') + "bob", "bob"},
    {"name to the last byte of a read",
     "user =" + std::string(BUFFER - 9, ' ') + "bob" + std::string(BUFFER, 'x'),
     "bob" + std::string(97, 'x')},
    {"equals sign as the last byte of a read",
     "user" + std::string(BUFFER - 5, '\t') + "=bob", "bob"},
    {"empty file", "", ""},
    {"key only", "user", ""},
    {"key cut short", "use", ""},
    {"nothing after the equals sign", "user =", ""},
    {"white space only after the equals sign", "user = \n\t \r\n", ""},
    {"upper-case key", "User = bob", ""},
    {"blank before the key", " user = bob", ""},
    {"line feed before the key", "\nuser = bob", ""},
    {"byte-order mark", "\xef\xbb\xbfuser = bob", ""},
    {"longer key", "username = bob", ""},
    {"other key", "name = bob", ""},
    {"no equals sign", "user bob", ""},
    {"colon for equals sign", "user: bob", ""},
    {"zero byte in the key", std::string("us\0er = bob", 11), ""},
};

class match_config_user_cases : public testing::TestWithParam<match_case>
{
};

TEST_P(match_config_user_cases, yields_the_name_or_no_match)
{
    const match_case &c = GetParam();
    EXPECT_EQ(match(yielding(c.content)), c.name) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    table, match_config_user_cases, testing::ValuesIn(cases),
    [](const testing::TestParamInfo<match_case> &info) {
        std::string name;
        for (const char *p = info.param.what; *p != '\0'; ++p)
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        return name;
    });

TEST(match_config_user, read_error_is_no_match)
{
    const std::string content = "user = alice smith";
    // Failing before the name, inside it, and just after its last byte.
    for (std::size_t count : {0, 5, 9, 12})
        EXPECT_EQ(match(failing_after(content, count)), "")
            << "read fails after " << count << " bytes";
    // Nothing past the name's end is needed: a 100-byte name is whole before
    // any further read.
    EXPECT_EQ(match(failing_after("user = " + a100 + "zzz", 107)), a100);
}

} // namespace
