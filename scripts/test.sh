#!/usr/bin/env bash
# Installs what is missing, builds our code and JUCE with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs every test, each test program on an X display of its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/setup.sh"
build="$root/build/test"
# The load other work puts on the machine, read before the build adds its own.
read -r busy _ < /proc/loadavg
busy="${busy%.*}"
# -O1 and light debug info keep a full build on two cores well inside CI's time; so does LLVM's
# linker, which cmake/NorvaneTargets.cmake picks for a sanitized build when lld is installed
# (setup.sh installs it).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DNRV_SANITIZE=address,undefined,float-cast-overflow -DNRV_BUILD_BENCH=ON -DNRV_WERROR=ON
cmake --build "$build" -j "$jobs"

# handle_sigill: a failed undefined-behaviour check stops the program with an illegal instruction
# (cmake/NorvaneTargets.cmake); AddressSanitizer then prints where.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:handle_sigill=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/tools/lsan.supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# Every test program starts its own Xvfb (tests/support/run-on-own-display.sh), so no display is
# needed here and tests never share one. Every benchmark runs once, quickly (label "bench").
# Up to two test programs per core: the program and window tests spend much of their time waiting
# on the program, the window manager and the simulated devices, which leaves a core idle otherwise.
# A machine already busy gets fewer, one for each core-load it has to spare (at least one), and
# CTest starts none while the load is above what the machine carried before plus ours: never
# more than two to a core on an idle machine, and a load already there when the run began never
# holds it up.
parallel=$((jobs * 2 - busy))
if [ "$parallel" -lt 1 ]; then
    parallel=1
fi
ctest --test-dir "$build" --output-on-failure --timeout 300 -j "$parallel" --test-load "$((busy + parallel))" "$@"
