#!/usr/bin/env bash
# Builds our code with ThreadSanitizer (JUCE itself stays uninstrumented) and runs the tests
# labelled "threaded". Not part of CI. Extra arguments go to ctest (for example -R core_tests).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

"$root/scripts/setup.sh"
build="$root/build/tsan"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNRV_SANITIZE=thread -DNRV_BUILD_BENCH=OFF
cmake --build "$build" -j "$jobs"

export TSAN_OPTIONS="${TSAN_OPTIONS:-suppressions=$root/tools/tsan.supp:halt_on_error=1:second_deadlock_stack=1}"
run_ctest=(ctest --test-dir "$build" --output-on-failure --timeout 600 -L threaded "$@")
if [ -z "${DISPLAY:-}" ]; then
    xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" "${run_ctest[@]}"
else
    "${run_ctest[@]}"
fi
