#!/usr/bin/env bash
# Builds every fuzz target of tests/fuzz with clang's libFuzzer (plus AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one for a while. Not part of CI, which replays the
# corpora instead.
#   tools/fuzz.sh                 list the targets
#   tools/fuzz.sh logconf [secs]  fuzz one target (default 60 s), growing its corpus
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/common.sh"

if ! command -v clang++ >/dev/null || [ ! -d /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux ]; then
    echo "Needs clang and its runtime: apt-get install clang libclang-rt-14-dev" >&2
    exit 1
fi

# A fuzzer that crashed (or was stopped) never ran its clean-up: remove the scratch files and folders
# of earlier runs whose process is gone. Their names carry the process id after "-fuzz-".
for stale in /tmp/nrv-*-fuzz-* /dev/shm/nrv-*-fuzz-*; do
    [ -e "$stale" ] || continue
    pid="${stale##*-fuzz-}"
    pid="${pid%%[!0-9]*}"
    if [ -n "$pid" ] && [ ! -d "/proc/$pid" ]; then
        rm -rf -- "$stale"
    fi
done

build="$root/build/fuzz"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNRV_SANITIZE=address,undefined,float-cast-overflow,fuzzer-no-link \
    -DNRV_BUILD_BENCH=OFF -DNRV_FUZZ=ON
if [ $# -eq 0 ]; then
    echo "Targets:"; ls "$root/tests/fuzz" | grep -v CMakeLists.txt
    exit 0
fi
target="$1"
seconds="${2:-60}"
cmake --build "$build" -j "$jobs" --target "${target}_fuzz"
corpus="$build/corpus/$target"
mkdir -p "$corpus"
cp -n "$root/tests/fuzz/$target/corpus/"* "$corpus/" 2>/dev/null || true
# On an X display of its own, as the tests run: left to JUCE's default ":0", a view target would reach
# whatever display has that number (another run's private one) and be ended when it goes.
"$root/tests/support/run-on-own-display.sh" "$build/tests/fuzz/${target}_fuzz" -max_total_time="$seconds" "$corpus"
echo "New inputs worth keeping can be copied from $corpus into tests/fuzz/$target/corpus."
