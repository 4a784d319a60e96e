#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DNRV_BUILD_TESTS=OFF -DNRV_BUILD_BENCH=OFF -DNRV_LTO_JOBS="$jobs"
cmake --build "$root/build/release" --target Norvane -j "$jobs"
exec "$root/build/release/bin/Norvane" "$@"
