#include <cstdio>

#include "config.h"

namespace
{

// Writing the fixed texts with fputs keeps the run clear of printf's
// format parsing, and the user name is never used as a format.
void say(const char *text)
{
    std::fputs(text, stdout);
}

int fail()
{
    say("Hmmm....\n");
    return 1;
}

} // namespace

int main()
{
    say("QUORVEL VERSION. " QUORVEL_VERSION ".\n"
        "Copyright (C) 2026 The Quorvel developers.\n"
        "\n");

    std::FILE *config = open_config();
    if (config == nullptr && create_config())
        config = open_config();
    if (config == nullptr)
        return fail();

    char user[USER_NAME_MAX + 1];
    std::size_t length = match_config_user(config, user);
    std::fclose(config);
    if (length == 0)
        return fail();

    say("Hello, ");
    std::fwrite(user, 1, length, stdout);
    say("\n"
        "\n"
        "Thank you for using Quorvel!\n"
        "Good bye.\n");
    return 0;
}
