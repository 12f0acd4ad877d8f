#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# Usage: tools/run-tests.sh [--quick] [--load] [build-dir]
#   --quick  the quick set: each test program whole in gtest shards, slow tests left out
#            (`ctest -C quick -L quick`), seconds rather than a minute
#   --load   one busy loop per core at normal priority for the length of the run, as a cell PC
#            that also runs vision and planning: a test that fails then fails on a busy machine
# (environment: VELMORA_CMAKE_ARGS, VELMORA_JOBS, VELMORA_CTEST_ARGS: more ctest arguments, such as
# "-LE slow" to leave out the tests labelled slow)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0
load=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=1; shift ;;
    --load) load=1; shift ;;
    -h|--help) sed -n '2,8p' "$0"; exit 0 ;;
    --*) echo "run-tests.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
build=${1:-$root/build}
jobs=${VELMORA_JOBS:-$(nproc)}
"$root/tools/setup-deps.sh"
# shellcheck disable=SC2086
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ${VELMORA_CMAKE_ARGS:-}
cmake --build "$build" -j "$jobs"
cd "$build"

busy=()
stop_load() {
  if ((${#busy[@]})); then
    kill "${busy[@]}" 2>/dev/null || true
    wait "${busy[@]}" 2>/dev/null || true
  fi
}
trap stop_load EXIT
if ((load)); then
  for ((i = 0; i < $(nproc); i++)); do
    (trap - EXIT; while :; do :; done) &
    busy+=($!)
  done
  echo "run-tests.sh: ${#busy[@]} busy loops running beside the tests"
fi

set=()
((quick)) && set=(-C quick -L quick)
# shellcheck disable=SC2086
ctest -j "$jobs" --output-on-failure --timeout 300 "${set[@]}" ${VELMORA_CTEST_ARGS:-}
