#!/usr/bin/env bash
# Runs one test program on an X display of its own (a private Xvfb), so that no other test's
# pointer, keyboard focus or windows can reach it, and stops that display afterwards. CTest starts
# every test program through this script; listing a program's tests needs no display.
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
# A test of how the program does without any display asks for none. Not merely unset: JUCE then
# tries ":0", which may be another test's private display, and ends the program when that goes.
# A name no display can have fails at once.
if [ -n "${NRV_NO_DISPLAY:-}" ]; then
    export DISPLAY=":none"
    exec "$@"
fi

errors="$(mktemp "${TMPDIR:-/tmp}/nrv-xvfb-XXXXXX")"
# -displayfd makes Xvfb take the first free display number and write it once it accepts clients.
coproc xvfb { exec Xvfb -displayfd 1 -screen 0 1600x1200x24 -nolisten tcp -noreset 2>"$errors"; }
xvfb_pid=$xvfb_PID

stop_display() {
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    rm -f "$errors"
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
exit "$status"
