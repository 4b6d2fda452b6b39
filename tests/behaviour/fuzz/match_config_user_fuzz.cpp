// Feeds arbitrary bytes to the matcher as the configuration file's content.
// The C library's own scanf, reading the same bytes with "user = %100s", is
// the matcher's oracle: the two must agree on whether there is a match and
// on the name, as C strings. Bytes that make a valid name are also fed in
// the written form, "user = NAME", which must yield exactly that name or
// its first USER_NAME_MAX bytes, zero bytes and all, which a C string
// cannot show.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "config.h"
#include "stream_of.h"

namespace
{

// The C locale's white space, as scanf's %s and isspace know it. The
// program has is_white_space for this; the oracle keeps a copy of its own
// on purpose, so that a fault in the program's set shows here as a
// disagreement rather than being copied into the oracle.
bool is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void require(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// What a comparison needs; without it nothing was compared.
void need(bool had, const char *what)
{
    if (!had) {
        std::fprintf(stderr, "could not make %s\n", what);
        std::abort();
    }
}

// Matches `content`; the length of the name, which `name` then holds.
std::size_t match(const std::string &content, char *name)
{
    config_stream stream = stream_of(content.data(), content.size());
    need(stream.fd >= 0, "an anonymous file for the content");
    std::size_t length = match_config_user(&stream, name);
    close_config(&stream);
    return length;
}

// What scanf makes of `content`: whether it matches, and the name it then
// stores in `name`.
bool oracle(const std::string &content, char *name)
{
    if (content.empty()) // fmemopen wants at least one byte
        return false;
    // fmemopen reads the bytes as they are, zero bytes included.
    std::FILE *file =
        fmemopen(const_cast<char *>(content.data()), content.size(), "r");
    need(file != nullptr, "a stream over the content");
    // 100 is written out rather than taken from USER_NAME_MAX: the oracle
    // answers to scanf's own reading of the format, not to the program.
    int matched = std::fscanf(file, "user = %100s", name);
    std::fclose(file);
    return matched == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data,
                                      std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    char name[USER_NAME_MAX + 1];

    std::size_t length = match(bytes, name);
    // A zero byte is a name byte to both, but a C string ends at it.
    char expected[USER_NAME_MAX + 1];
    require((length > 0) == oracle(bytes, expected),
            "a match exactly where scanf finds one");
    if (length > 0)
        require(std::strcmp(name, expected) == 0, "the name scanf reads");

    bool valid = size > 0;
    for (std::size_t i = 0; valid && i < size; ++i)
        valid = !is_space(data[i]);
    if (valid) {
        length = match("user = " + bytes, name);
        std::size_t want = size < USER_NAME_MAX ? size : USER_NAME_MAX;
        require(length == want && std::memcmp(name, data, want) == 0,
                "the written form yields its name");
    }
    return 0;
}
