#!/usr/bin/env bats
# End-to-end runs of the real program, each with a private /etc made from a
# small fixture: exact standard output, empty standard error and exit
# status (a run whose output's reader has gone ends by SIGPIPE), every byte
# of standard input left unread, and what the run left in /etc; no run's
# mounts reach the suite's namespace or the machine's /etc. Every run
# is seen to take the route it was meant to: the user, group, groups and
# login it was given, and whether /proc/self/fd was hidden, as run_as read
# them back inside the run; on the routes without unnamed files, the
# refusal, as the shim or strace saw it made; and a call failed on purpose,
# as strace saw it failed.
# Memcheck runs must leave a clean report of valgrind's, whole.

setup() {
    etc=$BATS_TEST_TMPDIR/etc
    mkdir "$etc"
    make_etc
    umask 022
}

# A full /etc is a file system mounted over the fixture's folder; a folder
# closed to writing is opened again, so that it can be removed.
teardown() {
    while mountpoint -q "$etc"; do umount "$etc"; done
    chmod u+w "$etc"
}

# make_etc [MODE]: the accounts every fixture knows, in a /etc of MODE
# (0755 by default); user IDs without an entry have no name.
make_etc() {
    chmod u+w "$etc"
    cat > "$etc/passwd" <<'PASSWD'
root:x:0:0:root:/root:/bin/sh
alice:x:1000:1000::/home/alice:/bin/sh
bob:x:1001:1001::/home/bob:/bin/sh
PASSWD
    printf 'passwd: files\ngroup: files\n' > "$etc/nsswitch.conf"
    chmod "${1:-0755}" "$etc"
}

# fill_etc: makes /etc a small file system with no room left, holding the
# fixture and a file "filler" that takes the room; removing it makes room.
fill_etc() {
    if ! mountpoint -q "$etc"; then
        local fixture
        fixture=$(mktemp -d -p "$BATS_TEST_TMPDIR")
        cp -a "$etc/." "$fixture"
        mount -t tmpfs -o size=64k,mode=0755 none "$etc"
        cp -a "$fixture/." "$etc"
    fi
    dd if=/dev/zero of="$etc/filler" bs=4k 2> /dev/null || true
}

ALICE=1000 BOB=1001 NOBODY_KNOWS=4242

# What a run may be here (tests/helpers/sandbox can): "any" user, or "one"
# user ID a run, standing for whoever runs the suite.
RUNS=${QUORVEL_RUNS:?says what a run may be}
SANDBOX=${QUORVEL_SANDBOX:?names the sandbox}
RUN_AS=$QUORVEL_HELPERS/run_as

needs_two_users() {
    [ "$RUNS" = any ] ||
        skip "needs two users in one run: root, or a caller with subordinate IDs (/etc/subuid, newuidmap)"
}

# A cross build's program runs under the emulator its build names; the
# helpers are the build machine's.
read -r -a target <<< "${QUORVEL_EMULATOR:-}"
full_pipe=("$QUORVEL_HELPERS/full_pipe")

# strace and valgrind see an emulator's calls, not the program's.
need_strace() {
    command -v strace > /dev/null || skip "needs strace"
    [ ${#target[@]} = 0 ] || skip "needs strace, which cannot see into the emulator"
}

# How a first run may bring its file into being: the usual way, on a file
# system without unnamed files, on a kernel older than unnamed files (which
# takes the flag for a directory, EISDIR), and with no /proc/self/fd to name
# one through.
ROUTES=(unnamed no-tmpfile old-kernel no-fd)
# A statically linked program (the build on musl) takes no preloaded
# library: strace makes its O_TMPFILE open fail instead, which cannot be done
# under a tracer that a test puts there itself. Those routes come last, so
# that a test that must skip them has run the others first.
[ -n "$QUORVEL_NO_TMPFILE" ] || ROUTES=(unnamed no-fd no-tmpfile old-kernel)

# static_route ERRNO LOG: the strace command that fails the first open of
# /etc itself, the one with O_TMPFILE, with ERRNO, logging to LOG; skips
# where it cannot be had.
static_route() {
    command -v strace > /dev/null ||
        skip "needs strace to stand for a file system without unnamed files: a static program takes no preloaded library"
    if [ -n "${memcheck:-}" ] || [[ " ${wrap[*]} " == *" strace "* ]]; then
        skip "route $route: a static program takes no preloaded library, and strace cannot fail its O_TMPFILE open under this test's own tracer"
    fi
    static=(strace -o "$2" -e trace=open,openat -P /etc "--inject=open,openat:error=$1:when=1")
}

# inject STRACE_OPTION...: the next runs are made under strace with these
# options, which fail a call on purpose, and must each show in strace's log
# that the call was failed. After the command in $wrap, if any.
inject() {
    wrap+=(strace -o "$BATS_TEST_TMPDIR/injected" "$@")
    injects=1
}

# shown_groups ID: sets $shown to the groups a run as user ID ID shows:
# none, as run_as clears them; but where the sandbox's user namespace
# forbids that (one mapped without subordinate IDs), the caller's, which
# the kernel keeps, each shown as the run's own group where it is the
# caller's and as the overflow group otherwise.
read -r -a SUITE_GROUPS <<< "$(sed -n 's/^Groups:\s*//p' /proc/self/status)"
read -r SETGROUPS < /proc/self/setgroups
shown_groups() {
    local group list=
    [ "$SETGROUPS" = deny ] || { shown=none; return; }
    for group in "${SUITE_GROUPS[@]}"; do
        [ "$group" != 0 ] || group=$1
        list+=,$group
    done
    shown=${list#,}
    shown=${shown:-none}
}

# What a run on standard input would take for a file of its own, were it
# to read them.
STDIN_BYTES=$'user = mallory\n'

# launch RUN LOGIN IDS [ARG...]: runs the program as IDS (a user and group
# ID, or REAL:EFFECTIVE) with LOGIN recorded as its login ("-" for none), by
# the route in $route, and leaves its standard output, standard error, exit
# status and what is left of its standard input in the files RUN.out,
# RUN.err, RUN.status and RUN.stdin. It fails, saying so, where the run did
# not take its route: other IDs, login or groups than asked, /proc/self/fd
# not hidden as asked, and on a route without unnamed files, a first run
# that made the file without the refusal that route stands for.
#
# Standard input is a pipe that holds STDIN_BYTES and stays open, so that a
# run that read it would take them, or wait for more; $stdin set to "closed"
# starts the program with standard input closed instead. The array $wrap
# names a command that runs the program (strace, full_pipe; inject), and
# $limits one that sets its limits (prlimit), which the run alone takes;
# $stdout sends standard output to another file, or "closed" closes it, or
# "no-reader" makes it a pipe whose reader has gone; $limit is the seconds
# a run may take (60); $gate names a FIFO from which a line is read just
# before the run starts, to start many at once.
launch() {
    local to=$BATS_TEST_TMPDIR/$1 login=$2 ids=$3
    shift 3
    local hide=() static=() preload=() refused= shim=
    case "${route:-unnamed}" in
        no-fd) hide=(--hide-fd) ;;
        no-tmpfile | old-kernel)
            refused=EOPNOTSUPP
            [ "$route" = no-tmpfile ] || refused=EISDIR
            if [ -n "$QUORVEL_NO_TMPFILE" ]; then
                # Where the run may write, whoever it runs as.
                shim=$QUORVEL_HELPERS/reports/$BATS_TEST_NUMBER.${to##*/}
                truncate -s 0 "$shim"
                # Sized already, so that a run's file-size limit is not met.
                truncate -s 4096 "$shim"
                chmod 0666 "$shim"
                preload=("LD_PRELOAD=$QUORVEL_NO_TMPFILE" "NO_TMPFILE_REPORT=$shim")
                # EISDIR is 21 on every architecture.
                [ "$route" = no-tmpfile ] || preload+=("NO_TMPFILE_ERRNO=21")
            else
                static_route "$refused" "$to.strace"
            fi ;;
    esac
    # After run_as, in the program's own process: the limits, standard input
    # closed last thing before the program starts (strace and the like would
    # open /dev/null in its place), the preload, valgrind, the emulator.
    local inner=("${limits[@]}")
    [ "${stdin:-}" != closed ] || inner+=(/bin/sh -c 'exec "$@" <&-' sh)
    if [ ${#preload[@]} != 0 ] && [ ${#target[@]} = 0 ]; then
        inner+=(env "${preload[@]}")
    fi
    # The log is the verdict (expect_clean), not an error status: valgrind
    # 3.24 and later count the descriptors the run was given among the
    # errors.
    [ -z "${memcheck:-}" ] || inner+=(valgrind --leak-check=full \
        --errors-for-leak-kinds=all --track-fds=yes --log-fd=4)
    inner+=("${target[@]}")
    if [ ${#target[@]} != 0 ]; then
        # Set for the program alone, not for the emulator's own loader.
        local setting
        for setting in "${preload[@]}"; do inner+=(-E "$setting"); done
    fi
    # A run that hangs fails with status 124 instead of stalling the suite.
    local run=(timeout "${limit:-60}" "${wrap[@]}" "${static[@]}" "$RUN_AS" --etc "$etc"
        --login "$login" "${hide[@]}" --report "$to.given" "$ids" "${inner[@]}" "$QUORVEL" "$@")
    # LeakSanitizer cannot work under a tracer such as strace.
    [ -z "${QUORVEL_SANITIZED:-}" ] || [[ " ${wrap[*]} " != *" strace "* ]] ||
        run=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0" "${run[@]}")

    # The pipe on standard input, held open for reading and writing here.
    # A FIFO holds nothing once no one has it open, so each run's is kept
    # for the next run of the same name.
    local input=$to.stdin.fifo input_fd out_fd
    [ -p "$input" ] || mkfifo "$input"
    exec {input_fd}<> "$input"
    printf '%s' "$STDIN_BYTES" >&"$input_fd"
    : > "$to.out"
    case "${stdout:-}" in
        "") exec {out_fd}> "$to.out" ;;
        closed) out_fd=- ;;
        no-reader)
            # A FIFO opened for writing while this shell reads it too,
            # which then stops reading it.
            local reader
            [ -p "$input.out" ] || mkfifo "$input.out"
            exec {reader}<> "$input.out"
            exec {out_fd}> "$input.out"
            exec {reader}>&- ;;
        *) exec {out_fd}> "$stdout" ;;
    esac
    local status=0 absent=
    [ -e "$etc/quorvel.conf" ] || [ -L "$etc/quorvel.conf" ] || absent=1
    [ -z "${injects:-}" ] || : > "$BATS_TEST_TMPDIR/injected"
    [ -z "${gate:-}" ] || read -r _ < "$gate"
    if [ "$out_fd" = - ]; then
        "${run[@]}" <&"$input_fd" >&- 2> "$to.err" 3>&- 4> "$to.memcheck" || status=$?
    else
        "${run[@]}" <&"$input_fd" >&"$out_fd" 2> "$to.err" 3>&- 4> "$to.memcheck" || status=$?
        exec {out_fd}>&-
    fi
    # What is left on standard input: as many bytes as were put there, with
    # a wait only where the run took some.
    local left=
    IFS= read -r -N ${#STDIN_BYTES} -t 1 -u "$input_fd" left || true
    printf '%s' "$left" > "$to.stdin"
    exec {input_fd}>&-
    # strace's own word that it resolved a -P path through /proc/self.
    [[ " ${wrap[*]} ${static[*]} " != *" strace "* ]] ||
        sed -i '/^strace: Requested path "[^"]*" resolved into "[^"]*"$/d' "$to.err"
    echo "$status" > "$to.status"

    # The route the run took, as seen from inside it.
    local given= want shown fd=shown
    read -r given < "$to.given" || true
    shown_groups "${ids%%:*}"
    [ ${#hide[@]} = 0 ] || fd=hidden
    want="login ${login/#-/4294967295} uid ${ids%%:*}:${ids##*:} gid ${ids%%:*}:${ids##*:}"
    want+=" groups $shown fd $fd"
    if [ "$given" != "$want" ]; then
        printf 'the run was to be given: %s\nit was given: %s\n' "$want" "${given:-nothing}"
        cat "$to.err"
        return 1
    fi
    if [ -n "${injects:-}" ] && ! grep -q '(INJECTED)$' "$BATS_TEST_TMPDIR/injected"; then
        echo "strace ${wrap[*]}: the call was not failed"
        return 1
    fi
    [ -n "$refused" ] || return 0
    local said=
    [ -z "$shim" ] || said=$'\n'$(tr -d '\0' < "$shim")$'\n'
    if [ -n "$shim" ] && [[ $said != *$'\n'loaded$'\n'* ]]; then
        echo "route $route: the shim was not loaded into the run"
        return 1
    fi
    # A first run that made the file (not one that raced others to it)
    # went by the refusal of an unnamed file.
    if [ -n "$absent" ] && [ -z "${gate:-}" ] && [ "$status" = 0 ] && [ -e "$etc/quorvel.conf" ]; then
        if [ -n "$shim" ]; then
            [[ $said == *$'\n'"refused O_TMPFILE $refused"$'\n'* ]] ||
                { echo "route $route: the run made its file, and the shim refused nothing: $said"; return 1; }
        else
            grep -q 'O_TMPFILE.*(INJECTED)$' "$to.strace" ||
                { echo "route $route: the run made its file, and strace refused nothing:"; cat "$to.strace"; return 1; }
        fi
    fi
}

quorvel() { launch run "$@"; }
banner() {
    printf 'QUORVEL VERSION. %s.\nCopyright (C) 2026 The Quorvel developers.\n\n' "$QUORVEL_VERSION"
}

greeting() {
    banner
    printf 'Hello, %s\n\nThank you for using Quorvel!\nGood bye.\n' "$1"
}

failure() {
    banner
    printf 'Hmmm....\n'
}

# expect_run STATUS [RUN] < WANT: the run RUN (the last by default) wrote
# exactly WANT on standard output, nothing on standard error, left every
# byte of its standard input unread, and ended with STATUS.
expect_run() {
    cat > "$BATS_TEST_TMPDIR/want"
    expect_wanted "$@"
}

# expect_wanted STATUS [RUN]: the same, with WANT in the file "want". The
# checks here are the shell's own, but for one cmp: a suite of runs spends
# most of its time starting processes.
expect_wanted() {
    local want=$BATS_TEST_TMPDIR/want run=$BATS_TEST_TMPDIR/${2:-run}
    if ! cmp -s "$want" "$run.out"; then
        diff -u "$want" "$run.out" | cat -A
        return 1
    fi
    if [ -s "$run.err" ]; then
        echo "standard error:"
        cat -A "$run.err"
        return 1
    fi
    local left=
    IFS= read -r -d '' left < "$run.stdin" || true
    if [ "$left" != "$STDIN_BYTES" ]; then
        echo "standard input was read; left on it:"
        cat -A "$run.stdin"
        return 1
    fi
    local status
    read -r status < "$run.status"
    if [ "$status" != "$1" ]; then
        echo "exit status $status, not $1"
        cat "$run.memcheck" 2> /dev/null
        return 1
    fi
}

# expect_greeting NAME [RUN], expect_failure [RUN]
expect_greeting() {
    greeting "$1" > "$BATS_TEST_TMPDIR/want"
    expect_wanted 0 "${2:-}"
}
expect_failure() {
    failure > "$BATS_TEST_TMPDIR/want"
    expect_wanted 1 "${1:-}"
}

# expect_config BYTES: the file holds exactly BYTES.
expect_config() {
    printf '%s' "$1" > "$BATS_TEST_TMPDIR/want.conf"
    cmp "$BATS_TEST_TMPDIR/want.conf" "$etc/quorvel.conf"
}

# expect_etc NAME...: /etc holds these entries and nothing else, so no
# temporary file was left behind.
expect_etc() {
    local entry have=()
    for entry in "$etc"/.* "$etc"/*; do
        entry=${entry##*/}
        case $entry in
            . | .. | '*' | '.*') ;;
            *) have+=("$entry") ;;
        esac
    done
    local ok=1
    [ ${#have[@]} = $# ] || ok=
    for entry; do
        [ -e "$etc/$entry" ] || [ -L "$etc/$entry" ] || ok=
    done
    [ -n "$ok" ] || { printf 'in /etc: %s\nwanted: %s\n' "${have[*]}" "$*"; return 1; }
}

@test "no run's mounts reach the suite's own, or the machine's /etc" {
    # A mount that got out of a run would stay in the suite's namespace, and
    # its files would show in /etc: a run of each kind is watched.
    local marker=quorvel-sandbox.$$ mounts
    touch "$etc/$marker"
    fill_etc
    rm "$etc/filler"
    mounts=$(cat /proc/self/mountinfo)
    printf 'user = alice' > "$etc/quorvel.conf"
    quorvel - 0
    expect_greeting alice
    rm "$etc/quorvel.conf"
    fill_etc
    route=no-fd quorvel $ALICE 0
    expect_failure
    [ ! -e "/etc/$marker" ]
    [ "$(cat /proc/self/mountinfo)" = "$mounts" ]
}

@test "greets the configured user, whoever runs it and whatever the arguments" {
    printf 'user = alice' > "$etc/quorvel.conf"
    for uid in 0 $BOB $NOBODY_KNOWS; do
        for args in "" "--help" "-x extra words" "user = bob"; do
            # With standard input closed, the file opens as descriptor 0.
            for stdin in "" closed; do
                # shellcheck disable=SC2086 # the words are the arguments
                quorvel - "$uid" $args
                expect_greeting alice
            done
        done
    done
    expect_config 'user = alice'
}

@test "prints the name byte for byte" {
    local names=('50%s%n%%' "o'brien\"\\\$HOME" $'caf\xc3\xa9\x80\xff' "$(printf 'x%.0s' {1..100})")
    for name in "${names[@]}"; do
        printf 'user = %s' "$name" > "$etc/quorvel.conf"
        quorvel - 0
        expect_greeting "$name"
    done

    # A zero byte is a name byte too; no shell variable can hold one.
    printf 'user = a\0b%%\n' > "$etc/quorvel.conf"
    quorvel - 0
    { banner; printf 'Hello, a\0b%%\n\nThank you for using Quorvel!\nGood bye.\n'; } | expect_run 0
}

@test "reads a file far larger than one read, with the name across reads" {
    # 64 KiB of white space, and the name from 50 bytes before its end:
    # the name crosses the end of every read of a page-sized buffer or any
    # power of two up to 64 KiB.
    local name
    name=$(printf 'n%.0s' {1..100})
    { printf 'user\n='; head -c $((65536 - 50 - 6)) /dev/zero | tr '\0' ' '
      printf '%s\n' "$name"; head -c 100000 /dev/zero | tr '\0' '\n'; } > "$etc/quorvel.conf"
    quorvel - 0
    expect_greeting "$name"
}

@test "greets no more than the first 100 bytes of a longer name" {
    local name
    name=$(printf 'n%.0s' {1..150})
    printf 'user =\n%s\n' "$name" > "$etc/quorvel.conf"
    quorvel - 0
    expect_greeting "${name:0:100}"
}

@test "a file that does not match fails and is never rewritten" {
    local contents=('User = alice' ' user = alice' 'username = alice' 'user =' $'user = \n' '')
    for content in "${contents[@]}"; do
        printf '%s' "$content" > "$etc/quorvel.conf"
        quorvel $ALICE 0
        expect_failure
        expect_config "$content"
    done
}

@test "a first run creates the file from the login name, and later runs read it" {
    for route in "${ROUTES[@]}"; do
        # With standard input closed, the first file the run opens is
        # descriptor 0.
        for stdin in "" closed; do
            rm -f "$etc/quorvel.conf"
            quorvel $ALICE 0
            expect_greeting alice
            expect_config 'user = alice'
            [ "$(stat -c '%a %s' "$etc/quorvel.conf")" = "644 12" ]
            expect_etc passwd nsswitch.conf quorvel.conf

            quorvel - $BOB
            expect_greeting alice
            expect_config 'user = alice'
        done
    done
}

@test "a first run creates the file with 0666 less the umask" {
    for route in "${ROUTES[@]}"; do
        for mask in 000 027 077; do
            rm -f "$etc/quorvel.conf"
            umask "$mask"
            quorvel $ALICE 0
            expect_greeting alice
            [ "$(stat -c %a "$etc/quorvel.conf")" = "$(printf '%o' $((0666 & ~0$mask)))" ]
        done
    done
}

# first_runs CASE...: each case, "LOGIN UID NAME", is a first run by every
# route as UID (or REAL:EFFECTIVE) with LOGIN recorded, which must write and
# greet NAME; a NAME of "-" means the run must fail and create nothing.
first_runs() {
    local route case login uid name
    for route in "${ROUTES[@]}"; do
        for case in "$@"; do
            read -r login uid name <<< "$case"
            # The loader ignores LD_PRELOAD when the real and effective user
            # IDs differ: such a run takes only the routes that need no
            # preloaded library.
            if [[ $uid == *:* && $route != @(unnamed|no-fd) ]]; then
                continue
            fi
            rm -f "$etc/quorvel.conf"
            quorvel "$login" "$uid"
            if [ "$name" = - ]; then
                expect_failure
                expect_etc passwd nsswitch.conf
            else
                expect_greeting "$name"
                expect_config "user = $name"
            fi
        done
    done
}

@test "a first run without a login names the account of its user ID" {
    make_etc 1777
    # login, user ID, name written and greeted
    first_runs "- 0 root" "- $BOB bob"
}

@test "a first run names its login's account, or its user's where the login has none" {
    make_etc 1777
    # login, user ID, name written and greeted
    first_runs "$ALICE $BOB alice" "$NOBODY_KNOWS $BOB bob"
}

@test "a first run names the account of its real user ID, not the effective one" {
    needs_two_users
    make_etc 1777
    # login, real:effective user IDs, name written and greeted
    first_runs "- $BOB:0 bob" "$NOBODY_KNOWS $BOB:0 bob"
}

@test "a first run with no name at all creates nothing" {
    make_etc 1777
    for route in "${ROUTES[@]}"; do
        quorvel - $NOBODY_KNOWS
        expect_failure
        expect_etc passwd nsswitch.conf
    done
}

@test "a first run without the right to create the file creates nothing" {
    make_etc 0555
    for route in "${ROUTES[@]}"; do
        quorvel - $ALICE
        expect_failure
        expect_etc passwd nsswitch.conf
    done
}

@test "an existing file that cannot be read is left exactly as it is" {
    make_etc 1777
    for route in "${ROUTES[@]}"; do
        # Bob may write the file but not read it. (Where each run is one
        # user ID, bob stands for the caller, who owns it already.)
        printf 'user = alice' > "$etc/quorvel.conf"
        [ "$RUNS" != any ] || chown $BOB "$etc/quorvel.conf"
        chmod 0200 "$etc/quorvel.conf"
        local owner
        owner=$(stat -c %u "$etc/quorvel.conf")
        quorvel - $BOB
        expect_failure
        [ "$(stat -c '%a %u' "$etc/quorvel.conf")" = "200 $owner" ]
        # Readable again, for the test to read it back.
        chmod 0600 "$etc/quorvel.conf"
        expect_config 'user = alice'
        expect_etc passwd nsswitch.conf quorvel.conf

        # A dangling link is never followed to make a file elsewhere.
        rm "$etc/quorvel.conf"
        ln -s elsewhere "$etc/quorvel.conf"
        quorvel $ALICE 0
        expect_failure
        [ "$(readlink "$etc/quorvel.conf")" = elsewhere ]
        expect_etc passwd nsswitch.conf quorvel.conf

        rm "$etc/quorvel.conf"
        mkdir "$etc/quorvel.conf"
        quorvel $ALICE 0
        expect_failure
        [ -d "$etc/quorvel.conf" ]
        rmdir "$etc/quorvel.conf"

        # Nobody writes to this FIFO: the run must not wait for a writer.
        mkfifo "$etc/quorvel.conf"
        quorvel $ALICE 0
        expect_failure
        [ -p "$etc/quorvel.conf" ]
        rm "$etc/quorvel.conf"
    done
}

@test "a first run on a full disk leaves no file behind" {
    fill_etc
    for route in "${ROUTES[@]}"; do
        quorvel $ALICE 0
        expect_failure
        expect_etc passwd nsswitch.conf filler
    done

    # Once there is room again, the next first run creates it.
    rm "$etc/filler"
    quorvel $ALICE 0
    expect_greeting alice
    expect_config 'user = alice'
}

@test "concurrent first runs all greet the one name the file holds" {
    make_etc 1777
    local runs=12 rounds=4 gate=$BATS_TEST_TMPDIR/gate gate_fd pids
    for ((i = 0; i < runs; i++)); do
        echo "user$i:x:$((2000 + i)):100::/:/bin/sh" >> "$etc/passwd"
    done
    mkfifo "$gate"
    local route pid
    for route in "${ROUTES[@]}"; do
        for ((round = 0; round < rounds; round++)); do
            rm -f "$etc/quorvel.conf"
            # Each run waits at the gate for a line, written once all have
            # been started; holding the FIFO open keeps their reads from
            # ending early or blocking for want of a writer.
            exec {gate_fd}<> "$gate"
            pids=()
            for ((i = 0; i < runs; i++)); do
                launch "run.$i" - $((2000 + i)) 3>&- &
                pids+=($!)
            done
            printf '\n%.0s' $(seq $runs) >&"$gate_fd"
            for pid in "${pids[@]}"; do wait "$pid"; done
            exec {gate_fd}>&-

            local winner
            winner=$(sed -n 's/^user = \(user[0-9]*\)$/\1/p' "$etc/quorvel.conf")
            [ -n "$winner" ] || { cat -A "$etc/quorvel.conf"; false; }
            expect_config "user = $winner"
            expect_etc passwd nsswitch.conf quorvel.conf
            for ((i = 0; i < runs; i++)); do
                expect_greeting "$winner" "run.$i"
            done
        done
    done
}

@test "a first run never takes the login name from the environment" {
    make_etc 1777
    local wrap=(env LOGNAME=bob USER=bob LOGIN=bob)
    # login, user ID, name written and greeted
    first_runs "- $ALICE alice" "- 0 root" "$ALICE 0 alice" "$ALICE $BOB alice"
}

@test "a first run records only a login name that the file gives back whole" {
    make_etc 1777
    local n33 n100 n101 n200
    n33=$(printf 'a%.0s' {1..33}) n100=$(printf 'b%.0s' {1..100})
    n101=$(printf 'c%.0s' {1..101}) n200=$(printf 'd%.0s' {1..200})
    local uid=2000
    # An empty name would make a file that every later run fails on.
    for name in "$n33" "$n100" "$n101" "$n200" "al ice" $'tab\tbed' $'cr\r' ""; do
        printf '%s:x:%d:100::/:/bin/sh\n' "$name" $((uid++)) >> "$etc/passwd"
    done
    # login, user ID, name written and greeted ("-" for none, and no file)
    local cases=(
        "2000 0 $n33"
        "2001 0 $n100"
        "2002 0 -"
        "2003 0 -"
        "2004 0 -"
        "2005 0 -"
        "2006 0 -"
        "- 2003 -"
    )
    # musl reads a line that starts with a colon as another entry, so no
    # empty name comes from it.
    [ "${QUORVEL_LIBC:-}" = musl ] || cases+=("2007 0 -" "- 2007 -")
    # None of them falls back to the name of the user ID that made the run.
    first_runs "${cases[@]}"
}

@test "a first run whose account look-up fails records no other user's name" {
    need_strace
    local wrap injects
    for route in "${ROUTES[@]}"; do
        # The accounts cannot be read at all: root's name must not stand in
        # for alice's.
        wrap=() injects=
        inject -P /etc/passwd --inject=open,openat:error=EMFILE
        quorvel $ALICE 0
        expect_failure
        expect_etc passwd nsswitch.conf
        # Out of reach for the look-up of the login alone.
        wrap=()
        inject -P /etc/passwd --inject=open,openat:error=EMFILE:when=1
        quorvel $ALICE 0
        expect_failure
        expect_etc passwd nsswitch.conf
        # Out of reach for a second look-up, were there one: the first
        # found alice, and there is none.
        wrap=(strace -o /dev/null -P /etc/passwd --inject=open,openat:error=EMFILE:when=2) injects=
        quorvel $ALICE 0
        expect_greeting alice
        expect_config 'user = alice'
        rm "$etc/quorvel.conf"
    done
}

@test "a first run whose login has no account, and whose user's look-up fails, records nothing" {
    need_strace
    local wrap=() injects
    inject -P /etc/passwd --inject=open,openat:error=EMFILE:when=2
    for route in "${ROUTES[@]}"; do
        quorvel $NOBODY_KNOWS 0
        expect_failure
        expect_etc passwd nsswitch.conf
    done
}

@test "a login record that cannot be read gives no name; a missing one, no login" {
    need_strace
    make_etc 1777
    local wrap error injects
    for route in "${ROUTES[@]}"; do
        # Whether a login was recorded is not known: root's name must not
        # stand in for alice's, nor bob's.
        for error in EMFILE EACCES ENOMEM; do
            wrap=()
            inject -P /proc/self/loginuid --inject=open,openat:error=$error
            quorvel $ALICE 0
            expect_failure
            expect_etc passwd nsswitch.conf
        done
        # A kernel that records no logins: the user ID's account names the
        # user, whatever login there was (alice's).
        wrap=()
        inject -P /proc/self/loginuid --inject=open,openat:error=ENOENT
        quorvel $ALICE $BOB
        expect_greeting bob
        expect_config 'user = bob'
        rm "$etc/quorvel.conf"
    done
}

@test "a first run whose file is not sure to stay on disk reports a failure" {
    need_strace
    local wrap injects syncs
    for route in "${ROUTES[@]}"; do
        # The content's sync, the first: nothing is left.
        wrap=()
        inject -e trace=fsync --inject=fsync:error=EIO:when=1
        quorvel $ALICE 0
        expect_failure
        expect_etc passwd nsswitch.conf
        # The directory's, the last, after the file got its name: the file
        # stays, as nothing can take the name back safely, and the next run
        # reads it. The syncs of an undisturbed run are counted first.
        wrap=(strace -o "$BATS_TEST_TMPDIR/syncs" -e trace=fsync) injects=
        quorvel $ALICE 0
        syncs=$(grep -c '^fsync(' "$BATS_TEST_TMPDIR/syncs")
        rm "$etc/quorvel.conf"
        wrap=()
        inject -e trace=fsync "--inject=fsync:error=EIO:when=$syncs"
        quorvel $ALICE 0
        expect_failure
        expect_config 'user = alice'
        expect_etc passwd nsswitch.conf quorvel.conf
        wrap=() injects=
        quorvel - $BOB
        expect_greeting alice
        rm "$etc/quorvel.conf"
    done
}

@test "a first run makes no name but the file's, whatever descriptors it inherits" {
    need_strace
    local trace=$BATS_TEST_TMPDIR/trace count
    # Descriptors 3 to 11, and 3 to 99: the file's own is 12 or 100.
    for count in 0 9 97; do
        rm -f "$etc/quorvel.conf"
        local wrap=(strace -f -o "$trace" -e trace=open,openat,linkat,unlink /bin/bash -c '
            for ((fd = 3; fd < 3 + $0; fd++)); do eval "exec $fd< /dev/null"; done
            exec "$@"' "$count")
        quorvel $ALICE 0
        expect_greeting alice
        expect_config 'user = alice'
        if grep '\.quorvel\.conf\.' "$trace"; then
            echo "a temporary name was made with $count descriptors inherited"
            return 1
        fi
        grep -q "O_TMPFILE.* = $((3 + count))\$" "$trace"
    done
}

@test "output past the file-size limit fails a greeting and a first run alike" {
    # Standard output is a file that may grow to 40 bytes, which the banner
    # overruns; the first run's file, 12 bytes, fits.
    local stdout=$BATS_TEST_TMPDIR/stdout limits=(prlimit --fsize=40)
    printf 'user = alice' > "$etc/quorvel.conf"
    quorvel - 0
    expect_run 1 < /dev/null
    cmp <(greeting alice | head -c 40) "$stdout"
    for route in "${ROUTES[@]}"; do
        rm "$etc/quorvel.conf"
        quorvel $ALICE 0
        expect_run 1 < /dev/null
        cmp <(greeting alice | head -c 40) "$stdout"
        expect_config 'user = alice'
    done
}

@test "a run that cannot write its output whole greets nobody" {
    local stdout
    for content in 'user = alice' 'User = alice'; do
        printf '%s' "$content" > "$etc/quorvel.conf"
        for stdout in /dev/full closed; do
            quorvel - 0
            expect_run 1 < /dev/null
        done
    done
    command -v strace > /dev/null && [ ${#target[@]} = 0 ] || return 0
    printf 'user = alice' > "$etc/quorvel.conf"
    # Standard output is a full non-blocking pipe. Each failure must end the
    # run with status 1 at once: no greeting after a wait that failed, and
    # no spinning for as long as the wait fails (past the run's time limit).
    local injected=(
        # a write that takes nothing and gives no error
        "write:retval=0:when=1"
        # the wait for the reader fails once, and then for good
        "?poll,?ppoll:error=ENOMEM:when=1"
        "?poll,?ppoll:error=ENOMEM"
    )
    local limit=10 failed stdout= injects
    for failed in "${injected[@]}"; do
        # The pipe stays full past the time limit (unless the run ends), so
        # that the run finds it full however late it starts.
        local wrap=("${full_pipe[@]}" -h 60000)
        inject -e trace=write,?poll,?ppoll "--inject=$failed"
        quorvel - 0
        expect_run 1 < /dev/null
    done
}

@test "a run whose output pipe's reader has gone ends by SIGPIPE" {
    local stdout=no-reader content sigpipe
    sigpipe=$((128 + $(kill -l PIPE)))
    for content in 'user = alice' 'User = alice'; do
        printf '%s' "$content" > "$etc/quorvel.conf"
        # As with any other program, where SIGPIPE has its default action.
        local wrap=(env --default-signal=PIPE)
        quorvel - 0
        expect_run "$sigpipe" < /dev/null
        # Where it is ignored, the write fails, and so does the run.
        wrap=(env --ignore-signal=PIPE)
        quorvel - 0
        expect_run 1 < /dev/null
    done
}

@test "output goes out whole through a full pipe and interrupted calls" {
    printf 'user = alice' > "$etc/quorvel.conf"
    local wrap=("${full_pipe[@]}")
    quorvel - 0
    expect_greeting alice

    need_strace
    # The pipe's reader stalls for a moment: the run sleeps until there is
    # room, in one poll, and writes once more, instead of asking again and
    # again.
    local trace=$BATS_TEST_TMPDIR/trace
    wrap=("${full_pipe[@]}" strace -o "$trace" -e trace=write,?poll,?ppoll)
    quorvel - 0
    expect_greeting alice
    local polls writes
    polls=$(grep -cE '^p?poll\(' "$trace" || true)
    writes=$(grep -c '^write(' "$trace" || true)
    [ "$polls" -le 1 ] && [ "$writes" -le 2 ] ||
        { echo "$polls polls and $writes writes"; return 1; }

    # The program's only write is to standard output. (The fault runner
    # interrupts every other call.)
    local injected=(
        "--inject=write:error=EINTR:when=1"
        "--inject=write:error=EAGAIN:when=1"
        "--inject=write:error=EINTR:when=1..3"
        "-P /etc/quorvel.conf --inject=open,openat:error=EINTR:when=1"
    )
    local failed injects
    for failed in "${injected[@]}"; do
        wrap=()
        # shellcheck disable=SC2086 # the words are strace's options
        inject $failed
        quorvel - 0
        expect_greeting alice
    done
    # A first run's own write, and the removal of its temporary name.
    local routes=(unnamed no-tmpfile)
    for route in "${routes[@]}"; do
        injected=("--inject=write:error=EINTR:when=1")
        [ "$route" = unnamed ] || injected+=("--inject=unlink:error=EINTR:when=1")
        for failed in "${injected[@]}"; do
            rm "$etc/quorvel.conf"
            wrap=()
            inject "$failed"
            quorvel $ALICE 0
            expect_greeting alice
            expect_config 'user = alice'
            expect_etc passwd nsswitch.conf quorvel.conf
        done
    done
}

@test "a first run past the file-size limit fails and leaves nothing" {
    # Standard output is a pipe here, which the limit does not cover (a full
    # one, for a moment only).
    for route in "${ROUTES[@]}"; do
        for size in 0 5 9; do
            local wrap=("${full_pipe[@]}" -h 1) limits=(prlimit --fsize=$size)
            quorvel $ALICE 0
            expect_failure
            expect_etc passwd nsswitch.conf
        done
        limits=(prlimit --fsize=12)
        quorvel $ALICE 0
        expect_greeting alice
        expect_config 'user = alice'
        rm "$etc/quorvel.conf"
    done
}

# expect_clean: the last run, made with $memcheck set, was checked by
# valgrind, made no memory error, leaked nothing, and left open no
# descriptor but those it was given. The report is the verdict, not
# valgrind's status (3.24 and later count the descriptors a run was given
# among its errors): every line of it must be one that a clean run's report
# holds, and the summaries of the descriptors, the heap and the errors must
# all be there, so that a report missing, empty or cut short fails. Older
# versions of valgrind list the descriptors the run was given, each marked
# inherited; the newest list none.
expect_clean() {
    local log=$BATS_TEST_TMPDIR/run.memcheck report
    report=$(sed -E 's/^==[0-9]+== ?//' "$log" 2> /dev/null) || report=
    local clean=(
        '' 'Memcheck, a memory error detector' 'Copyright \(C\) .*'
        'Using Valgrind-.*' "Command: $QUORVEL( .*)?"
        'FILE DESCRIPTORS: [0-9]+ open .*at exit\.'
        'Open file descriptor [0-9]+:.*' ' +<inherited from parent>'
        'HEAP SUMMARY:' ' +in use at exit: 0 bytes in 0 blocks'
        ' +total heap usage: .*' 'All heap blocks were freed -- no leaks are possible'
        'For lists of detected and suppressed errors, rerun with: -s'
        'ERROR SUMMARY: [0-9]+ errors from [0-9]+ contexts.*'
    )
    local pattern
    pattern=$(printf '^(%s)$|' "${clean[@]}")
    if grep -v -E "${pattern%|}" <<< "$report"; then
        echo "in the report of valgrind:"
        cat "$log"
        return 1
    fi
    local line
    for line in "Command: " "FILE DESCRIPTORS: " "All heap blocks were freed" "ERROR SUMMARY: "; do
        grep -q "^$line" <<< "$report" ||
            { echo "no \"$line\" in the report of valgrind:"; cat "$log"; return 1; }
    done
    [ "$(grep -c '^Open file descriptor' <<< "$report")" = \
        "$(grep -c '<inherited from parent>' <<< "$report")" ] || { cat "$log"; return 1; }
}

@test "no run leaks memory or leaves a descriptor open" {
    command -v valgrind > /dev/null || skip "needs valgrind"
    [ ${#target[@]} = 0 ] || skip "valgrind runs only programs built for this machine"
    [ -z "${QUORVEL_SANITIZED:-}" ] || skip "the sanitizers check this build instead"
    local memcheck=1 route
    printf 'user = alice' > "$etc/quorvel.conf"
    quorvel - 0
    expect_greeting alice
    expect_clean

    printf 'User = alice' > "$etc/quorvel.conf"
    quorvel - 0
    expect_failure
    expect_clean

    # valgrind needs /proc/self/fd for itself, so the no-fd route is left out.
    for route in unnamed no-tmpfile old-kernel; do
        rm -f "$etc/quorvel.conf"
        quorvel $ALICE 0
        expect_greeting alice
        expect_clean

        # No right to create the file.
        rm "$etc/quorvel.conf"
        chmod 0555 "$etc"
        quorvel - $ALICE
        chmod 0755 "$etc"
        expect_failure
        expect_clean

        fill_etc
        quorvel $ALICE 0
        expect_failure
        expect_clean
        rm "$etc/filler"
    done
}
