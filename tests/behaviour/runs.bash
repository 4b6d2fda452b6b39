# What the suites that run the program through run_as read back of a run:
# the line run_as --report writes of what the run was given, the names
# /etc holds after it, and whether a file it left holds exactly some bytes. The end-to-end harness (e2e-harness.bash) and the
# fault runner (faults) both load it; run_as.cpp writes the line.

# The caller's groups, which a run keeps where its user namespace forbids
# clearing them (one mapped without subordinate IDs); read once, with the
# shell's own reads, as a suite of runs spends most of its time starting
# processes.
RUN_KEPT_GROUPS=()
read -r RUN_SETGROUPS < /proc/self/setgroups
while read -r field values; do
    [ "$field" != Groups: ] || read -r -a RUN_KEPT_GROUPS <<< "$values"
done < /proc/self/status

# run_given LOGIN IDS FD: in $given, the line run_as --report writes for a
# run as the user and group IDs IDS ("ID" or "REAL:EFFECTIVE"), with LOGIN
# recorded as its login ("-" for none) and /proc/self/fd FD ("shown" or
# "hidden"):
#   login L uid REAL:EFFECTIVE gid REAL:EFFECTIVE groups none|G,... fd FD
# The groups are none, as run_as clears them. Where the user namespace
# forbids that, the run keeps the caller's groups, each as the suite sees
# it (a group that is not mapped, as the overflow group). Group 0, the
# caller's own group in the sandbox, is the one exception. Such a run gets
# a user namespace of its own from run_as (see become in run_as.cpp),
# which maps the run's ID to the caller's 0; so group 0 shows there as the
# number of the run's real user ID.
run_given() {
    local login=$1 real=${2%%:*} effective=${2##*:} group groups=
    if [ "$RUN_SETGROUPS" = deny ]; then
        for group in "${RUN_KEPT_GROUPS[@]}"; do
            [ "$group" != 0 ] || group=$real
            groups+=,$group
        done
    fi
    groups=${groups#,}
    given="login ${login/#-/4294967295} uid $real:$effective gid $real:$effective"
    given+=" groups ${groups:-none} fd $3"
}

# etc_entries DIR: in the array $entries, the names DIR holds, hidden ones
# too.
etc_entries() {
    local entry
    entries=()
    for entry in "$1"/.* "$1"/*; do
        entry=${entry##*/}
        case $entry in
            . | .. | '*' | '.*') ;;
            *) entries+=("$entry") ;;
        esac
    done
}

# holds FILE TEXT: whether FILE is a file that holds exactly the bytes of
# TEXT. The shell reads it itself, where cmp would cost a process a run. A
# read stops at a zero byte, which no TEXT holds: one in FILE (the read
# ends at it, with status 0) means that FILE holds something else.
holds() {
    local LC_ALL=C got=
    [ -f "$1" ] || return 1
    ! IFS= read -r -d '' got < "$1" && [ "$got" = "$2" ]
}
