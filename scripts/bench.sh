#!/usr/bin/env bash
# Release build in build-bench/, then every benchmark executable under bench/ runs and prints
# its figures. Benchmarks never fail on a slow machine; they only report.
#   scripts/bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build

build=build-bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=ON >/dev/null

# Build only what is defined under bench/ (and what it links).
generator=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt")
jobs=$(nproc)
case "$generator" in
    Ninja*) cmake --build "$build" -j"$jobs" --target bench/all ;;
    *) make -C "$build/bench" -j"$jobs" --no-print-directory all ;;
esac

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
status=0
while IFS= read -r exe; do
    echo "== ${exe#"$build"/}"
    if ! "$exe"; then
        echo "!! ${exe#"$build"/} exited with an error" >&2
        status=1
    fi
done < <(find "$build/bench" -type f -perm -u+x -not -path '*/CMakeFiles/*' -not -path '*_autogen/*' | sort)
exit "$status"
