# The program's output, byte for byte, as the checks that compare all of it
# expect it: the end-to-end cases (e2e-harness.bash loads it), the fault
# runner (faults) and the README's commands on a fresh system
# (tests/commands/in-chroot) all read it from here. QUORVEL_VERSION names
# the version the banner shows.

# banner: the three lines every run begins with.
banner() {
    printf 'QUORVEL VERSION. %s.\nCopyright (C) 2026 The Quorvel developers.\n\n' \
        "${QUORVEL_VERSION:?names the version the banner shows}"
}

# farewell: what follows the name in a greeting: the end of its line, an
# empty line and the two lines of farewell.
farewell() {
    printf '\n\nThank you for using Quorvel!\nGood bye.\n'
}

# greeting NAME: all that a run that greets NAME says.
greeting() {
    banner
    printf 'Hello, %s' "$1"
    farewell
}

# failure: all that a run that greets nobody says.
failure() {
    banner
    printf 'Hmmm....\n'
}
