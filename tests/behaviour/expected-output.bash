# The program's output, byte for byte, as the checks that compare all of it
# expect it: the end-to-end cases (e2e-harness.bash loads it), the fault
# runner (faults) and the README's commands on a fresh system
# (tests/commands/in-chroot) all read it from here. QUORVEL_VERSION names
# the version the banner shows.

# Each function prints its text, or with -v VAR puts it in the variable
# VAR, as printf -v does: the shell builds it itself, with no process.

# banner: the three lines every run begins with.
banner() {
    printf "$@" 'QUORVEL VERSION. %s.\nCopyright (C) 2026 The Quorvel developers.\n\n' \
        "${QUORVEL_VERSION:?names the version the banner shows}"
}

# farewell: what follows the name in a greeting: the end of its line, an
# empty line and the two lines of farewell.
farewell() {
    printf "$@" '\n\nThank you for using Quorvel!\nGood bye.\n'
}

# greeting NAME: all that a run that greets NAME says.
greeting() {
    local to=() banner farewell
    [ "$1" != -v ] || { to=(-v "$2"); shift 2; }
    banner -v banner
    farewell -v farewell
    printf "${to[@]}" '%sHello, %s%s' "$banner" "$1" "$farewell"
}

# failure: all that a run that greets nobody says.
failure() {
    local banner
    banner -v banner
    printf "$@" '%sHmmm....\n' "$banner"
}
