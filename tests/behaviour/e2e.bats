#!/usr/bin/env bats
# End-to-end runs of the real program, each with a private /etc made from a
# small fixture, by way of e2e-harness.bash (which says what a case may set
# for a run, and what every run is seen to have been given). Each run that a
# case checks with expect_run, expect_greeting or expect_failure is checked
# for its exact standard output, its exit status (a run whose output's
# reader has gone ends by SIGPIPE), an empty standard error, and every byte
# of standard input left unread. A few runs are made only to count their
# calls, or to be compared with the documents. The cases that make or keep
# the file check what the runs left in /etc. No run's
# mounts reach the suite's namespace or the machine's /etc. Memcheck runs
# must leave a clean report of valgrind's, whole.

bats_require_minimum_version 1.7.0
load e2e-harness

@test "greets the configured user, whoever runs it and whatever the arguments" {
    printf 'user = alice' > "$etc/quorvel.conf"
    for uid in 0 $BOB $NOBODY_KNOWS; do
        for args in "" "--help" "-x extra words" "user = bob"; do
            # With standard input closed, the file opens as descriptor 0.
            for stdin in pipe closed; do
                # shellcheck disable=SC2086 # the words are the arguments
                quorvel --stdin $stdin - "$uid" $args
                expect_greeting alice
            done
        done
    done
    expect_config 'user = alice'
}

# The documents' examples, as a reader copies them: the README's sample
# run, quorvel(1)'s EXAMPLES with the version the build gives them, and
# HACKING.md's example case, which is to be one of this file's, byte for
# byte, so that the suite runs it as written.
@test "the documents' examples are what runs print, and HACKING.md's case is one of these" {
    local docs=$BATS_TEST_DIRNAME/../.. got=$BATS_TEST_TMPDIR/got want=$BATS_TEST_TMPDIR/examples
    make_etc 1777
    # The README's: a greeting from an existing file, whose output its
    # first block shows after the command.
    printf 'user = alice' > "$etc/quorvel.conf"
    quorvel - $ALICE
    awk '/^```/ { if (block) exit; block = 1; next } block && !/^\$ /' "$docs/README.md" |
        expect_run 0

    # quorvel(1)'s: a first run as root by alice's login, the file it made,
    # a later run by another user, and a run on a file that does not match.
    rm "$etc/quorvel.conf"
    quorvel --name first $ALICE 0
    local made
    IFS= read -r -d '' made < "$etc/quorvel.conf" || true
    quorvel --name later - $BOB
    printf 'User = alice' > "$etc/quorvel.conf"
    quorvel --name mismatch - $BOB
    {
        echo '$ sudo quorvel'
        cat "$BATS_TEST_TMPDIR/first.out"
        echo '$ cat /etc/quorvel.conf; echo'
        echo "$made"
        for run in later mismatch; do
            echo '$ quorvel; echo "status $?"'
            cat "$BATS_TEST_TMPDIR/$run.out"
            echo "status $(cat "$BATS_TEST_TMPDIR/$run.status")"
        done
    } > "$got"
    sed -n '/^\.Sh EXAMPLES$/,/^\.Sh /p' "$docs/man/quorvel.1.in" |
        awk '/^\.Bd -literal/ { block = 1; next } /^\.Ed$/ { block = 0 } block' |
        sed "s/@PROJECT_VERSION@/$QUORVEL_VERSION/" > "$want"
    diff -u "$want" "$got"

    # HACKING.md's: the first bash block of its section on adding a case,
    # and this file's case of the name on its first line.
    awk '!block && /^#/ { section = ($0 == "### Adding an end-to-end case") }
        section && /^```/ { if (block) exit; block = ($0 == "```bash"); next }
        block' "$docs/HACKING.md" > "$want"
    local first
    first=$(head -n 1 "$want")
    awk -v first="$first" '$0 == first { take = 1 } take { print } take && /^}$/ { exit }' \
        "$BATS_TEST_FILENAME" > "$got"
    if [[ $first != '@test "'*'" {' ]] || ! diff -u "$want" "$got"; then
        echo "HACKING.md's example case is not, byte for byte, the case of its name in e2e.bats"
        return 1
    fi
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
    { banner; printf 'Hello, a\0b%%'; farewell; } | expect_run 0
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
        for stdin in pipe closed; do
            rm -f "$etc/quorvel.conf"
            quorvel --route "$route" --stdin $stdin $ALICE 0
            expect_greeting alice
            expect_config 'user = alice'
            [ "$(stat -c '%a %s' "$etc/quorvel.conf")" = "644 12" ]
            expect_etc passwd nsswitch.conf quorvel.conf

            quorvel --route "$route" - $BOB
            expect_greeting alice
            expect_config 'user = alice'
        done
    done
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
    quorvel --route no-fd $ALICE 0
    expect_failure
    [ ! -e "/etc/$marker" ] || { echo "a run's /etc reached the suite's"; return 1; }
    [ "$(cat /proc/self/mountinfo)" = "$mounts" ] ||
        { echo "a run's mounts reached the suite's namespace"; return 1; }
}

@test "a first run creates the file with 0666 less the umask" {
    for route in "${ROUTES[@]}"; do
        for mask in 000 027 077; do
            rm -f "$etc/quorvel.conf"
            umask "$mask"
            quorvel --route "$route" $ALICE 0
            expect_greeting alice
            [ "$(stat -c %a "$etc/quorvel.conf")" = "$(printf '%o' $((0666 & ~0$mask)))" ]
        done
    done
}

@test "a first run without a login names the account of its user ID" {
    make_etc 1777
    # login, user ID, name written and greeted
    first_runs "- 0 root" "- $BOB bob"
}

@test "a first run names an account whose entry needs more room than most" {
    make_etc 1777
    # A comment field of 40,000 bytes: the entry takes more than the look-up's
    # first buffer, and more than twice that.
    printf 'carol:x:1002:1002:%s:/home/carol:/bin/sh\n' "$(printf 'c%.0s' {1..40000})" >> "$etc/passwd"
    # login, user ID, name written and greeted
    first_runs "1002 1002 carol" "- 1002 carol"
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
    # login, user ID, and no name to write: the run fails
    first_runs "- $NOBODY_KNOWS -"
}

@test "a first run without the right to create the file creates nothing" {
    make_etc 0555
    # login, user ID, and no name to write: the run fails
    first_runs "- $ALICE -"
}

@test "a first run without the right to create the file asks no account database" {
    need_strace
    make_etc 0555
    local trace=$BATS_TEST_TMPDIR/trace
    local wrap=(strace -f -o "$trace" -e trace=open,openat)
    quorvel - $ALICE
    expect_failure
    # The run was refused its file, as the kernel answered it...
    grep -q 'O_TMPFILE.* = -1 EACCES' "$trace" ||
        { echo "the run was not refused its file:"; cat "$trace"; return 1; }
    # ...and then opened none of the account database's files.
    if grep -E '"/etc/(passwd|group|nsswitch\.conf)"' "$trace"; then
        echo "the run asked the account database, though it could not make its file"
        return 1
    fi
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
        quorvel --route "$route" - $BOB
        expect_failure
        [ "$(stat -c '%a %u' "$etc/quorvel.conf")" = "200 $owner" ]
        # Readable again, for the test to read it back.
        chmod 0600 "$etc/quorvel.conf"
        expect_config 'user = alice'
        expect_etc passwd nsswitch.conf quorvel.conf

        # A dangling link is never followed to make a file elsewhere.
        rm "$etc/quorvel.conf"
        ln -s elsewhere "$etc/quorvel.conf"
        quorvel --route "$route" $ALICE 0
        expect_failure
        [ "$(readlink "$etc/quorvel.conf")" = elsewhere ]
        expect_etc passwd nsswitch.conf quorvel.conf

        rm "$etc/quorvel.conf"
        mkdir "$etc/quorvel.conf"
        quorvel --route "$route" $ALICE 0
        expect_failure
        [ -d "$etc/quorvel.conf" ]
        rmdir "$etc/quorvel.conf"

        # Nobody writes to this FIFO: the run must not wait for a writer.
        mkfifo "$etc/quorvel.conf"
        quorvel --route "$route" $ALICE 0
        expect_failure
        [ -p "$etc/quorvel.conf" ]
        rm "$etc/quorvel.conf"
    done
}

@test "a first run on a full disk leaves no file behind" {
    fill_etc
    for route in "${ROUTES[@]}"; do
        quorvel --route "$route" $ALICE 0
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
                quorvel --route "$route" --name "run.$i" --gate "$gate" - $((2000 + i)) 3>&- &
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
    local passwd="-P /etc/passwd --inject=open,openat:error=EMFILE"
    for route in "${ROUTES[@]}"; do
        # login, user ID, no name to write (the run fails), and the call
        # that fails: every open of the accounts, so that root's name must
        # not stand in for alice's, or the first alone, the look-up of the
        # login's. Route by route, so that a static program, whose other
        # routes skip here, runs this case's last run too.
        first_runs --route "$route" "$ALICE 0 - $passwd" "$ALICE 0 - $passwd:when=1"
        # Out of reach for a second look-up, were there one: the first
        # found alice, and there is none.
        local wrap=(strace -o /dev/null -P /etc/passwd --inject=open,openat:error=EMFILE:when=2)
        quorvel --route "$route" $ALICE 0
        expect_greeting alice
        expect_config 'user = alice'
        rm "$etc/quorvel.conf"
        wrap=()
    done
}

@test "a first run whose login has no account, and whose user's look-up fails, records nothing" {
    need_strace
    # login, user ID, no name to write (the run fails), and the call that
    # fails
    first_runs "$NOBODY_KNOWS 0 - -P /etc/passwd --inject=open,openat:error=EMFILE:when=2"
}

@test "a login record that cannot be read gives no name; a missing one, no login" {
    need_strace
    make_etc 1777
    local loginuid="-P /proc/self/loginuid --inject=open,openat:error"
    # login, user ID, name written and greeted ("-" for none, and no file),
    # and the call that fails. Where the record cannot be read, whether a
    # login was recorded is not known: root's name must not stand in for
    # alice's, nor bob's. A kernel that records no logins has none: the
    # user ID's account names the user, whatever login there was (alice's).
    first_runs "$ALICE 0 - $loginuid=EMFILE" "$ALICE 0 - $loginuid=EACCES" \
        "$ALICE 0 - $loginuid=ENOMEM" "$ALICE $BOB bob $loginuid=ENOENT"
}

@test "a first run whose file is not sure to stay on disk reports a failure" {
    need_strace
    local syncs
    for route in "${ROUTES[@]}"; do
        # The content's sync, the first: nothing is left. Route by route,
        # so that a static program, whose other routes skip here, runs
        # this case's later runs too.
        first_runs --route "$route" "$ALICE 0 - -e trace=fsync --inject=fsync:error=EIO:when=1"
        # The directory's, the last, after the file got its name: the file
        # stays, as nothing can take the name back safely, and the next run
        # reads it. The syncs of an undisturbed run are counted first.
        local wrap=(strace -o "$BATS_TEST_TMPDIR/syncs" -e trace=fsync)
        quorvel --route "$route" $ALICE 0
        wrap=()
        syncs=$(grep -c '^fsync(' "$BATS_TEST_TMPDIR/syncs")
        rm "$etc/quorvel.conf"
        quorvel --route "$route" --inject "-e trace=fsync --inject=fsync:error=EIO:when=$syncs" $ALICE 0
        expect_failure
        expect_config 'user = alice'
        expect_etc passwd nsswitch.conf quorvel.conf
        quorvel --route "$route" - $BOB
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
    local stdout=$BATS_TEST_TMPDIR/stdout
    printf 'user = alice' > "$etc/quorvel.conf"
    quorvel --stdout "$stdout" --fsize 40 - 0
    expect_run 1 < /dev/null
    cmp <(greeting alice | head -c 40) "$stdout"
    for route in "${ROUTES[@]}"; do
        rm "$etc/quorvel.conf"
        quorvel --route "$route" --stdout "$stdout" --fsize 40 $ALICE 0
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
            quorvel --stdout "$stdout" - 0
            expect_run 1 < /dev/null
        done
    done
    need_strace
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
    # The pipe stays full past the time limit (unless the run ends), so
    # that the run finds it full however late it starts.
    local failed wrap=("${full_pipe[@]}" -h 60000)
    for failed in "${injected[@]}"; do
        quorvel --limit 10 --inject "-e trace=write,?poll,?ppoll --inject=$failed" - 0
        expect_run 1 < /dev/null
    done
}

@test "a run whose output pipe's reader has gone ends by SIGPIPE" {
    local content sigpipe
    sigpipe=$((128 + $(kill -l PIPE)))
    for content in 'user = alice' 'User = alice'; do
        printf '%s' "$content" > "$etc/quorvel.conf"
        # As with any other program, where SIGPIPE has its default action.
        local wrap=(env --default-signal=PIPE)
        quorvel --stdout no-reader - 0
        expect_run "$sigpipe" < /dev/null
        # Where it is ignored, the write fails, and so does the run.
        wrap=(env --ignore-signal=PIPE)
        quorvel --stdout no-reader - 0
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
    # interrupts its other calls, and write_all's unit test its wait for
    # room.)
    wrap=()
    local injected=(
        "--inject=write:error=EINTR:when=1"
        "--inject=write:error=EAGAIN:when=1"
        "--inject=write:error=EINTR:when=1..3"
        "-P /etc/quorvel.conf --inject=open,openat:error=EINTR:when=1"
    )
    local failed
    for failed in "${injected[@]}"; do
        quorvel --inject "$failed" - 0
        expect_greeting alice
    done
    # A first run's own write, and the removal of its temporary name.
    for route in unnamed no-tmpfile; do
        injected=("--inject=write:error=EINTR:when=1")
        [ "$route" = unnamed ] || injected+=("--inject=unlink:error=EINTR:when=1")
        for failed in "${injected[@]}"; do
            rm "$etc/quorvel.conf"
            quorvel --route "$route" --inject "$failed" $ALICE 0
            expect_greeting alice
            expect_config 'user = alice'
            expect_etc passwd nsswitch.conf quorvel.conf
        done
    done
}

@test "a first run past the file-size limit fails and leaves nothing" {
    # Standard output is a pipe here, which the limit does not cover (a full
    # one, for a moment only).
    local wrap=("${full_pipe[@]}" -h 1)
    for route in "${ROUTES[@]}"; do
        for size in 0 5 9; do
            quorvel --route "$route" --fsize $size $ALICE 0
            expect_failure
            expect_etc passwd nsswitch.conf
        done
        quorvel --route "$route" --fsize 12 $ALICE 0
        expect_greeting alice
        expect_config 'user = alice'
        rm "$etc/quorvel.conf"
    done
}

@test "no run leaks memory or leaves a descriptor open" {
    need_memcheck
    printf 'user = alice' > "$etc/quorvel.conf"
    quorvel --memcheck - 0
    expect_greeting alice
    expect_clean

    printf 'User = alice' > "$etc/quorvel.conf"
    quorvel --memcheck - 0
    expect_failure
    expect_clean

    # valgrind needs /proc/self/fd for itself, so the no-fd route is left out.
    for route in unnamed no-tmpfile old-kernel; do
        rm -f "$etc/quorvel.conf"
        quorvel --memcheck --route "$route" $ALICE 0
        expect_greeting alice
        expect_clean

        # No right to create the file.
        rm "$etc/quorvel.conf"
        chmod 0555 "$etc"
        quorvel --memcheck --route "$route" - $ALICE
        chmod 0755 "$etc"
        expect_failure
        expect_clean

        fill_etc
        quorvel --memcheck --route "$route" $ALICE 0
        expect_failure
        expect_clean
        rm "$etc/filler"
    done
}
