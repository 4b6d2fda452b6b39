# The harness of the end-to-end cases, which e2e.bats loads. Each case has
# a fixture /etc of its own in $etc (the accounts root, alice and bob), runs
# the real program with `quorvel`, and compares what the runs left with the
# expect_ functions below.
#
# quorvel [OPTION...] LOGIN IDS [ARG...]
#   runs the program with the arguments ARG as the user and group IDs IDS
#   ("ID", or "REAL:EFFECTIVE"), with LOGIN recorded as its login ("-" for
#   none). The options steer that run alone:
#     --route ROUTE     how a first run may make its file, one of ROUTES:
#                       "unnamed", the usual way (the default); "no-tmpfile",
#                       on a file system without unnamed files; "old-kernel",
#                       on a kernel older than them; "no-fd", with
#                       /proc/self/fd hidden, so that an unnamed file cannot
#                       be named;
#     --stdin closed    standard input closed; "pipe", the default, makes it
#                       a pipe that holds STDIN_BYTES and stays open;
#     --stdout WHERE    standard output to the file WHERE, or "closed", or
#                       "no-reader" (a pipe whose reader has gone), not to
#                       the run's own file;
#     --fsize BYTES     a file-size limit of the program's own (prlimit);
#     --inject OPTIONS  strace, with OPTIONS (words split on blanks), fails
#                       a call on purpose;
#     --memcheck        under valgrind's memcheck, for expect_clean;
#     --limit SECONDS   the time the run may take (60), after which
#                       run_as's alarm kills it (status 142);
#     --name NAME       the run's name, for its files (run by default);
#     --gate FIFO       waits for a line from FIFO before it starts, so that
#                       many start at once.
#   The array `wrap`, where a case sets it, names a command that runs the
#   whole run (strace, full_pipe, env): the one setting that a case keeps,
#   rather than gives each run.
#
# Each run leaves its standard output, standard error, exit status and
# what is left of its standard input in NAME.out, NAME.err, NAME.status and
# NAME.stdin. It fails, saying so, where it did not take the way it was
# meant to, as the run itself shows it:
#   - the login, user, group and groups, and whether /proc/self/fd was
#     hidden, as run_as read them back from the kernel inside the run;
#   - a call that --inject fails, as strace saw it failed;
#   - on the routes other than unnamed, in a dynamic program, that the
#     shim was loaded into the run, as its report says;
#   - on the routes other than unnamed, a first run that made the file
#     (not one that raced others to it) took the route. The shim (in a
#     dynamic program) or strace (in a static one) saw the calls return:
#       - the refusal of an unnamed file, on the routes that stand for
#         one (no-tmpfile, old-kernel);
#       - the file named from a temporary name.
#
# Besides, for the cases: the fixtures make_etc and fill_etc; the user IDs
# ALICE, BOB and NOBODY_KNOWS (who has no account); needs_two_users,
# need_strace and need_memcheck, which skip a case, saying why, where the
# machine or caller cannot give what it needs; first_runs, a table of first
# runs by every route (or one), each of which may have a call failed; and
# expect_run, expect_greeting, expect_failure, expect_config, expect_etc
# and expect_clean, which check what a run left.
# The output they expect is expected-output.bash's, and what they read back
# of a run (what run_as says it was given, what /etc holds) runs.bash's.

setup() {
    # bats traces each command of a case for its report of where the case
    # failed, at a cost that outweighs the runs themselves were the
    # harness's functions traced too: they are not, and a failure is
    # reported at the line of the case that called them.
    set +T
    etc=${BATS_TEST_TMPDIR:?names the folder of the case, which bats sets}/etc
    mkdir -m 0755 "$etc"
    accounts
    umask 022
}

# A full /etc is a file system mounted over the fixture's folder; a folder
# closed to writing is opened again, so that it can be removed.
teardown() {
    while mountpoint -q "$etc"; do umount "$etc"; done
    chmod u+w "$etc"
}

load expected-output
load runs

# make_etc [MODE]: the accounts every fixture knows, in a /etc of MODE
# (0755 by default); user IDs without an entry have no name.
make_etc() {
    chmod u+w "$etc"
    accounts
    chmod "${1:-0755}" "$etc"
}
# accounts: the files of those accounts, written in /etc.
accounts() {
    printf '%s\n' root:x:0:0:root:/root:/bin/sh alice:x:1000:1000::/home/alice:/bin/sh \
        bob:x:1001:1001::/home/bob:/bin/sh > "$etc/passwd"
    printf 'passwd: files\ngroup: files\n' > "$etc/nsswitch.conf"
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

# What a run may be here (tests/isolation/sandbox can): "any" user, or "one"
# user ID a run, standing for whoever runs the suite.
RUNS=${QUORVEL_RUNS:?says what a run may be}
RUN_AS=$QUORVEL_HELPERS/run_as

needs_two_users() {
    [ "$RUNS" = any ] ||
        skip "needs two users in one run: root that may make mount namespaces, or a caller with subordinate IDs (/etc/subuid, newuidmap)"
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
need_memcheck() {
    command -v valgrind > /dev/null || skip "needs valgrind"
    [ ${#target[@]} = 0 ] || skip "valgrind runs only programs built for this machine"
    [ -z "${QUORVEL_SANITIZED:-}" ] || skip "the sanitizers watch over this build instead"
}

ROUTES=(unnamed no-tmpfile old-kernel no-fd)
# A static program (the build on musl) takes no preloaded shim: strace
# makes its refusals, and sees its calls, which cannot be done under a
# tracer that a case puts there itself. Those routes come last, so that a
# case that must skip them has run the other first.
[ -n "$QUORVEL_SHIM" ] || ROUTES=(unnamed no-fd no-tmpfile old-kernel)

# What a run on standard input would take for a file of its own, were it
# to read them.
STDIN_BYTES=$'user = mallory\n'

# The link of a whole file from a temporary name, as the shim reports it
# and as strace logs it.
TEMPORARY_LINK='^linkat /etc/\.quorvel\.conf\.[^ /]{6} /etc/quorvel\.conf 0$'
TEMPORARY_LINK_TRACED='^linkat\(AT_FDCWD, "/etc/\.quorvel\.conf\.[^"/]{6}", AT_FDCWD, "/etc/quorvel\.conf", 0\) = 0$'

quorvel() {
    local route=unnamed stdin=pipe stdout= fsize= inject= memcheck= limit=60 name=run gate=
    while [[ ${1:-} == --* ]]; do
        case $1 in
            --route) route=$2 ;;
            --stdin) stdin=$2 ;;
            --stdout) stdout=$2 ;;
            --fsize) fsize=$2 ;;
            --inject) inject=$2 ;;
            --memcheck) memcheck=1; shift; continue ;;
            --limit) limit=$2 ;;
            --name) name=$2 ;;
            --gate) gate=$2 ;;
            *) echo "quorvel: no option $1"; return 2 ;;
        esac
        shift 2
    done
    local to=$BATS_TEST_TMPDIR/$name login=$1 ids=$2
    shift 2

    # The route: what stands for it, and what shows it was taken.
    local hide=() preload=() traced=() report= log=
    [ "$route" != no-fd ] || hide=(--hide-fd)
    case $route in
        unnamed) ;;
        no-fd | no-tmpfile | old-kernel)
            if [ -n "$QUORVEL_SHIM" ]; then
                # Where the run may write, whoever it runs as; sized
                # already, so that a run's file-size limit is not met, and
                # emptied by the shell itself, as a suite of runs spends
                # most of its time starting processes.
                report=$QUORVEL_HELPERS/reports/$BATS_TEST_NUMBER.$name
                [ -e "$report" ] || { : > "$report"; chmod 0666 "$report"; }
                printf '\0%.0s' {1..4096} > "$report"
                preload=("LD_PRELOAD=$QUORVEL_SHIM" "SHIM_REPORT=$report")
                [ "$route" = no-fd ] || preload+=("SHIM_REFUSE=$route")
            else
                if [ -n "$memcheck$inject" ] || [[ " ${wrap[*]} " == *" strace "* ]]; then
                    skip "route $route: a static program's route is made and seen by strace, which cannot trace under this case's own tracer"
                fi
                command -v strace > /dev/null ||
                    skip "route $route: a static program's route is made and seen by strace, which is not installed"
                log=$to.strace
                traced=(strace -o "$log" -e trace=linkat)
                if [ "$route" != no-fd ]; then
                    # The second open of these paths is the one of /etc
                    # that makes an unnamed file, after the file's own.
                    local refused=EOPNOTSUPP
                    [ "$route" = no-tmpfile ] || refused=EISDIR
                    traced=(strace -o "$log" -e trace=open,openat,linkat -P /etc -P /etc/quorvel.conf
                        "--inject=open,openat:error=$refused:when=2")
                fi
            fi ;;
        *) echo "quorvel: no route $route"; return 2 ;;
    esac
    local injected=()
    [ -z "$inject" ] || read -r -a injected <<< "strace -o $BATS_TEST_TMPDIR/injected $inject"

    # What execs after run_as, in the program's own process, in this order:
    # - the file-size limit (prlimit);
    # - the close of standard input (sh), so that what follows, and the
    #   program, start with it closed;
    # - the shim's settings (env); under an emulator there is no env here,
    #   and the settings follow the emulator instead, as its -E options;
    # - valgrind;
    # - the emulator.
    local inner=()
    [ -z "$fsize" ] || inner+=(prlimit "--fsize=$fsize")
    case $stdin in
        pipe) ;;
        closed) inner+=(/bin/sh -c 'exec "$@" <&-' sh) ;;
        *) echo "quorvel: no standard input $stdin"; return 2 ;;
    esac
    if [ ${#preload[@]} != 0 ] && [ ${#target[@]} = 0 ]; then
        inner+=(env "${preload[@]}")
    fi
    # The log is the verdict (expect_clean), not an error status: valgrind
    # 3.24 and later count the descriptors the run was given among the
    # errors.
    [ -z "$memcheck" ] || inner+=(valgrind --leak-check=full \
        --errors-for-leak-kinds=all --track-fds=yes --log-fd=4)
    inner+=("${target[@]}")
    if [ ${#target[@]} != 0 ]; then
        # Set for the program alone, not for the emulator's own loader.
        local setting
        for setting in "${preload[@]}"; do inner+=(-E "$setting"); done
    fi
    local run=("${wrap[@]}" "${injected[@]}" "${traced[@]}" "$RUN_AS" --etc "$etc" --login "$login"
        "${hide[@]}" --report "$to.given" --limit "$limit" "$ids" "${inner[@]}" "$QUORVEL" "$@")
    # LeakSanitizer cannot work under a tracer such as strace.
    [ -z "${QUORVEL_SANITIZED:-}" ] || [[ " ${run[*]} " != *" strace "* ]] ||
        run=(env "ASAN_OPTIONS=${ASAN_OPTIONS:-}:detect_leaks=0" "${run[@]}")

    # The pipe on standard input, held open for reading and writing here.
    # A FIFO holds nothing once no one has it open, so each run's is kept
    # for the next run of the same name.
    local input=$to.stdin.fifo input_fd out_fd
    [ -p "$input" ] || mkfifo "$input"
    exec {input_fd}<> "$input"
    printf '%s' "$STDIN_BYTES" >&"$input_fd"
    : > "$to.out"
    case $stdout in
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
    [ -z "$inject" ] || : > "$BATS_TEST_TMPDIR/injected"
    [ -z "$gate" ] || read -r _ < "$gate"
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
    [[ " ${run[*]} " != *" strace "* ]] || [ ! -s "$to.err" ] ||
        sed -i '/^strace: Requested path "[^"]*" resolved into "[^"]*"$/d' "$to.err"
    echo "$status" > "$to.status"

    # What the run was given, as seen from inside it.
    local was= given fd=shown
    read -r was < "$to.given" || true
    [ ${#hide[@]} = 0 ] || fd=hidden
    run_given "$login" "$ids" "$fd"
    if [ "$was" != "$given" ]; then
        printf 'the run was to be given: %s\nit was given: %s\n' "$given" "${was:-nothing}"
        cat "$to.err"
        return 1
    fi
    if [ -n "$inject" ] && ! has_line '\(INJECTED\)$' < "$BATS_TEST_TMPDIR/injected"; then
        echo "strace $inject: the call was not failed"
        return 1
    fi
    [ "$route" != unnamed ] || return 0

    # The route's outcome, as the run's calls returned it.
    local said=
    if [ -n "$report" ]; then
        # The report's text, up to the zero bytes it was sized with.
        IFS= read -r -d '' said < "$report" || true
        said=$'\n'$said$'\n'
        [[ $said == *$'\n'loaded$'\n'* ]] ||
            { echo "route $route: the shim was not loaded into the run"; return 1; }
    fi
    [ -n "$absent" ] && [ -z "$gate" ] && [ "$status" = 0 ] && [ -e "$etc/quorvel.conf" ] || return 0
    local refusal=EOPNOTSUPP
    [ "$route" = no-tmpfile ] || refusal=EISDIR
    if [ -n "$report" ]; then
        if [ "$route" != no-fd ] && [[ $said != *$'\n'"open O_TMPFILE $refusal"$'\n'* ]]; then
            echo "route $route: the run made its file, and its unnamed file was not refused with $refusal: $said"
            return 1
        fi
        if ! has_line "$TEMPORARY_LINK" <<< "$said"; then
            echo "route $route: the run made its file, not from a temporary name: $said"
            return 1
        fi
    else
        if [ "$route" != no-fd ] && ! grep -q "O_TMPFILE.* = -1 $refusal .*(INJECTED)\$" "$log"; then
            echo "route $route: the run made its file, and its unnamed file was not refused with $refusal, as strace saw it:"
            cat "$log"
            return 1
        fi
        if ! grep -Eq "$TEMPORARY_LINK_TRACED" "$log"; then
            echo "route $route: the run made its file, not from a temporary name:"
            cat "$log"
            return 1
        fi
    fi
}

# has_line ERE: whether a line of standard input matches the extended
# regular expression ERE, read by the shell itself (grep would cost a
# process a run).
has_line() {
    local line
    while IFS= read -r line || [ -n "$line" ]; do
        [[ $line =~ $1 ]] && return 0
    done
    return 1
}

# first_runs [--route ROUTE] CASE...: each case, "LOGIN UID NAME
# [INJECT...]", is a first run by every route (or by ROUTE alone) as UID
# (or REAL:EFFECTIVE) with LOGIN recorded, which must write and greet
# NAME; a NAME of "-" means the run must fail and create nothing. INJECT,
# where a case gives it, is what strace is given to fail a call of the run
# (quorvel's --inject).
first_runs() {
    local routes=("${ROUTES[@]}") route case login uid name inject options
    [ "$1" != --route ] || { routes=("$2"); shift 2; }
    for route in "${routes[@]}"; do
        for case in "$@"; do
            read -r login uid name inject <<< "$case"
            options=(--route "$route")
            [ -z "$inject" ] || options+=(--inject "$inject")
            # The loader ignores LD_PRELOAD when the real and effective user
            # IDs differ: such a run takes only the route that needs no
            # shim.
            if [[ $uid == *:* ]] && [ -n "$QUORVEL_SHIM" ] && [ "$route" != unnamed ]; then
                continue
            fi
            # Only a run that made the file leaves one to remove.
            [ ! -e "$etc/quorvel.conf" ] && [ ! -L "$etc/quorvel.conf" ] || rm -f "$etc/quorvel.conf"
            quorvel "${options[@]}" "$login" "$uid"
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

# expect_run STATUS [NAME] < WANT: the run NAME (run by default) wrote
# exactly WANT on standard output, nothing on standard error, left every
# byte of its standard input unread, and ended with STATUS. The checks are
# the shell's own where they can be, as a suite of runs spends most of its
# time starting processes: only a WANT with a zero byte in it, which no
# shell variable can hold, goes to a file for cmp.
expect_run() {
    local want= run=$BATS_TEST_TMPDIR/${2:-run}
    IFS= read -r -d '' want || { expect_wanted "$1" "${2:-run}" "$want"; return; }
    { printf '%s\0' "$want"; cat; } > "$BATS_TEST_TMPDIR/want"
    if ! cmp -s "$BATS_TEST_TMPDIR/want" "$run.out"; then
        diff -u "$BATS_TEST_TMPDIR/want" "$run.out" | cat -A
        return 1
    fi
    expect_quiet "$1" "${2:-run}"
}

# expect_wanted STATUS NAME WANT: the same, with WANT as an argument.
expect_wanted() {
    local run=$BATS_TEST_TMPDIR/$2
    if ! holds "$run.out" "$3"; then
        printf '%s' "$3" > "$BATS_TEST_TMPDIR/want"
        diff -u "$BATS_TEST_TMPDIR/want" "$run.out" | cat -A
        return 1
    fi
    expect_quiet "$1" "$2"
}

# expect_quiet STATUS NAME: the rest of expect_run, but for the output.
expect_quiet() {
    local run=$BATS_TEST_TMPDIR/$2
    if [ -s "$run.err" ]; then
        echo "standard error:"
        cat -A "$run.err"
        return 1
    fi
    if ! holds "$run.stdin" "$STDIN_BYTES"; then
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
    local want
    greeting -v want "$1"
    expect_wanted 0 "${2:-run}" "$want"
}
expect_failure() {
    local want
    failure -v want
    expect_wanted 1 "${1:-run}" "$want"
}

# expect_config BYTES: the file holds exactly BYTES.
expect_config() {
    holds "$etc/quorvel.conf" "$1" && return
    printf '%s' "$1" > "$BATS_TEST_TMPDIR/want.conf"
    echo "/etc/quorvel.conf does not hold exactly what it should (diff -u, wanted then held, as cat -A shows them):"
    diff -u "$BATS_TEST_TMPDIR/want.conf" "$etc/quorvel.conf" | cat -A
    return 1
}

# expect_etc NAME...: /etc holds these entries and nothing else, so no
# temporary file was left behind.
expect_etc() {
    local entry entries ok=1
    etc_entries "$etc"
    [ ${#entries[@]} = $# ] || ok=
    for entry; do
        [ -e "$etc/$entry" ] || [ -L "$etc/$entry" ] || ok=
    done
    [ -n "$ok" ] || { printf 'in /etc: %s\nwanted: %s\n' "${entries[*]}" "$*"; return 1; }
}

# expect_clean: the last run, made with --memcheck, ran under valgrind,
# made no memory error, leaked nothing, and left open no descriptor but
# those it was given. The report is the verdict, not valgrind's status
# (3.24 and later count the descriptors a run was given among its errors):
# every line of it must be one that a clean run's report holds, and the
# summaries of the descriptors, the heap and the errors must all be there,
# so that a report missing, empty or cut short fails. Older versions of
# valgrind list the descriptors the run was given, each marked inherited;
# the newest list none.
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
        "$(grep -c '<inherited from parent>' <<< "$report")" ] ||
        { echo "a descriptor left open at exit, not inherited:"; cat "$log"; return 1; }
}
