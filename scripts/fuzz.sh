#!/usr/bin/env bash
# Builds one libFuzzer target with clang (build-fuzz/) and runs it for a while.
#   scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET: framing, decoders, bridge, settings or journal. New inputs go to build-fuzz/corpus/TARGET, a
# crashing input to build-fuzz/artifacts/TARGET/; copy it into fuzz/regressions/TARGET/ with the fix.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 2 ]; then
    echo "usage: $0 framing|decoders|bridge|settings|journal SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
case "$target" in
    framing|decoders|bridge|settings|journal) ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
esac

scripts/deps.sh fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -DKX_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DKX_BUILD_TESTS=OFF \
    -DKX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "fuzz-$target"

work=build-fuzz/corpus/$target
artifacts=build-fuzz/artifacts/$target
mkdir -p "$work" "$artifacts"
options=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/")
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/fuzz/lsan.supp
inputs=("$work" "fuzz/corpus/$target")
[ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
exec "build-fuzz/fuzz/fuzz-$target" "${options[@]}" "$@" "${inputs[@]}"
