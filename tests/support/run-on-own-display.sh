#!/usr/bin/env bash
# Runs one test program on an X display of its own (a private Xvfb), so that no other test's
# pointer, keyboard focus or windows can reach it, and stops that display afterwards. CTest starts
# every test program through this script; listing a program's tests needs no display.
# The program also gets an empty home folder of its own (HOME; XDG_DATA_HOME unset, so the data
# folder follows HOME): nothing it writes reaches the user's home, and a program that reached the
# program's data folder without a data root of its own (NORVANE_DATA_ROOT) fails.
set -uo pipefail

if [ $# -eq 0 ]; then
    echo "usage: $0 program [arguments...]" >&2
    exit 2
fi

for argument in "$@"; do
    if [ "$argument" = "--gtest_list_tests" ]; then
        exec "$@"
    fi
done
home="$(mktemp -d "${TMPDIR:-/tmp}/nrv-home-XXXXXX")" || exit 1
export HOME="$home"
unset XDG_DATA_HOME

remove_home() {
    chmod -R u+rwx "$home" 2>/dev/null
    rm -rf "$home"
}

# Runs the program, a signal to this script passed on to it, and ends with its status, or with a
# failure when it wrote into the home folder's data folder.
run_program() {
    "$@" &
    program=$!
    trap 'kill -TERM "$program" 2>/dev/null' TERM INT
    wait "$program"
    status=$?
    # A signal interrupts the first wait; the program's own status follows.
    if kill -0 "$program" 2>/dev/null; then
        wait "$program"
        status=$?
    fi
    if [ -e "$home/.local/share/Velmora" ]; then
        echo "run-on-own-display: $1 wrote below the home folder's data folder, without a data root of its own:" >&2
        (cd "$home" && find .local/share/Velmora | head -n 20) >&2
        [ "$status" -eq 0 ] && status=1
    fi
    return "$status"
}

# A test of how the program does without any display asks for none. Not merely unset: JUCE then
# tries ":0", which may be another test's private display, and ends the program when that goes.
# A name no display can have fails at once.
if [ -n "${NRV_NO_DISPLAY:-}" ]; then
    export DISPLAY=":none"
    trap remove_home EXIT
    run_program "$@"
    exit $?
fi

errors="$(mktemp "${TMPDIR:-/tmp}/nrv-xvfb-XXXXXX")"
# -displayfd makes Xvfb take the first free display number and write it once it accepts clients.
coproc xvfb { exec Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset 2>"$errors"; }
xvfb_pid=$xvfb_PID

stop_display() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -f "$errors"
    remove_home
}
trap stop_display EXIT

number=""
if ! read -r -t 60 number <&"${xvfb[0]}" || [ -z "$number" ]; then
    echo "run-on-own-display: Xvfb did not start:" >&2
    cat "$errors" >&2
    exit 1
fi

export DISPLAY=":$number"
unset XAUTHORITY
run_program "$@"
exit $?
