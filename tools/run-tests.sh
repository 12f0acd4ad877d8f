#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: tools/run-tests.sh [build-dir]
# (environment: VELMORA_CMAKE_ARGS, VELMORA_JOBS, VELMORA_CTEST_ARGS: more ctest arguments, such as
# "-LE slow" to leave out the tests labelled slow)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
jobs=${VELMORA_JOBS:-$(nproc)}
"$root/tools/setup-deps.sh"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELMORA_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
cd "$build"
# shellcheck disable=SC2086
ctest -j "$jobs" --output-on-failure --timeout 300 ${VELMORA_CTEST_ARGS:-}
