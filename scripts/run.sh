#!/usr/bin/env bash
# Builds the application and launches it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target kx740r
exec build/bin/kx740r "$@"
