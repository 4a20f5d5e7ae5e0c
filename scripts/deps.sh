#!/usr/bin/env bash
# Installs the Debian packages the build, the tests or the launch need, when any is missing.
# Usage: scripts/deps.sh build|test|run|fuzz
set -euo pipefail

build_pkgs=(cmake g++ make pkg-config qtbase5-dev qtbase5-dev-tools libhidapi-dev)
# LibreOffice reads the exported workbooks back in the export tests, olefile checks their
# container; clang-format is the format gate that runs before the tests; util-linux's prlimit
# holds the demo to a tiny file size in the journal's full-disk test; the history tests use both
# Qt SQL drivers and a throwaway PostgreSQL server; the report tests read their PDFs back;
# ccache keeps the compiled objects between runs of the normal and the sanitizer build.
test_pkgs=(python3-xlrd python3-olefile file libreoffice-calc-nogui clang-format util-linux ccache
    libqt5sql5-sqlite libqt5sql5-psql postgresql poppler-utils qpdf)
run_pkgs=()
# The fuzz targets (scripts/fuzz.sh) need clang and its libFuzzer and sanitizer runtimes.
fuzz_pkgs=(clang libclang-rt-14-dev)

case "${1:-build}" in
    build) wanted=("${build_pkgs[@]}") ;;
    test) wanted=("${build_pkgs[@]}" "${test_pkgs[@]}") ;;
    run) wanted=("${build_pkgs[@]}" "${run_pkgs[@]}") ;;
    fuzz) wanted=("${build_pkgs[@]}" "${fuzz_pkgs[@]}") ;;
    *) echo "usage: $0 build|test|run|fuzz" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing Debian packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
