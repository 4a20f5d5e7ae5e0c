#!/usr/bin/env bash
# Builds the application and launches it.
#   scripts/run.sh          the application, for a tester on USB
#   scripts/run.sh --demo   the same application with a simulated tester attached (kx740r-demo);
#                           further options go to the demo, see build/bin/kx740r-demo --help
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build >/dev/null
if [ "${1:-}" = "--demo" ]; then
    shift
    cmake --build build -j"$(nproc)" --target kx740r-demo manual
    cd build/bin
    exec ./kx740r-demo "$@"
fi
cmake --build build -j"$(nproc)" --target kx740r manual
# Started from build/bin, where the manual and options.xml lie beside the program.
cd build/bin
exec ./kx740r "$@"
