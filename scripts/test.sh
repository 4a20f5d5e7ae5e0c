#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh             normal build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
extra=(-DKX_BUILD_TESTS=ON)
if [ "${1:-}" = "--sanitize" ]; then
    build=build-asan
    extra=(-DKX_BUILD_TESTS=ON -DKX_SANITIZE=ON -DKX_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
fi

scripts/deps.sh test
scripts/check-format.sh
# ccache makes a repeated run on the same machine (CI, both builds) rebuild little.
command -v ccache >/dev/null && extra+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The history tests run against SQLite and against this throwaway PostgreSQL server.
. scripts/pgtest.sh && pgtest_start
cmake -S . -B "$build" "${extra[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
