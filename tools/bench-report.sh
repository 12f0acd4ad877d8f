#!/bin/sh
# Runs the benchmark programs a few times each and prints the minimum, median and maximum across
# the runs of their keys, in two tables:
# - counted: their `--counted` figures through tools/bench-count.sh (system calls, allocations,
#   messages and, under callgrind, instructions per operation next to the raw baselines), which
#   a busy machine does not move: these are the verdict;
# - timed: every ratio, CPU, p50 and p99 key of their timed summary lines, each run measuring
#   quiet and then beside its own busy load (`--load`), side by side; a shared machine moves
#   these from run to run.
# Builds nothing.
#
# usage: tools/bench-report.sh [-n RUNS] [-t | -c] [-q] BUILD_DIR [BENCH...]
#   RUNS    runs of each program (default 3)
#   -t      timed figures only; -c counted figures only
#   -q      counted figures without callgrind (no instruction counts, much faster)
#   BENCH   e.g. request_rtt or bench_request_rtt (default: every bench_* under BUILD_DIR/bench)
# Shorter runs through the programs' own variables, which pass through, e.g.
#   VELMORA_BENCH_REQUESTS=5000 VELMORA_BENCH_MS=200 VELMORA_BENCH_SECONDS=1 tools/bench-report.sh build
# Each run has a network namespace of its own where `unshare -n` is allowed (as root), so its
# simulators take no loopback address another run or test holds. The programs' full output is
# kept in the folder named at the end.
set -eu

usage() {
  echo "usage: $0 [-n RUNS] [-t | -c] [-q] BUILD_DIR [BENCH...]" >&2
  exit 2
}

runs=3
timed=1
counted=1
quick=
while getopts n:tcq opt; do
  case $opt in
    n) runs=$OPTARG ;;
    t) counted=0 ;;
    c) timed=0 ;;
    q) quick=-q ;;
    *) usage ;;
  esac
done
[ "$timed" = 1 ] || [ "$counted" = 1 ] || usage
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
case $runs in '' | *[!0-9]* | 0) usage ;; esac
build=$1
shift
[ -d "$build/bench" ] || { echo "$0: no $build/bench: build the bench_* targets first" >&2; exit 2; }

if [ $# -eq 0 ]; then
  for program in "$build"/bench/bench_*; do
    [ -x "$program" ] && [ -f "$program" ] && set -- "$@" "$(basename "$program")"
  done
fi
[ $# -ge 1 ] || { echo "$0: no bench_* program under $build/bench" >&2; exit 2; }

isolate=0
if unshare -n true 2>/dev/null; then isolate=1; fi
out=$(mktemp -d "${TMPDIR:-/tmp}/bench-report.XXXXXX")
started=$(date +%s)
failed=0

for bench in "$@"; do
  [ "$timed" = 1 ] || break
  name=${bench#bench_}
  program=$build/bench/bench_$name
  [ -x "$program" ] || { echo "$0: no $program" >&2; failed=1; continue; }
  run=1
  while [ "$run" -le "$runs" ]; do
    log=$out/$name.$run.log
    status=0
    if [ "$isolate" = 1 ]; then
      # shellcheck disable=SC2016 # "$0" is the inner shell's: the program
      unshare -n sh -c 'ip link set lo up && exec "$0" --load' "$program" >"$log" 2>&1 || status=$?
    else
      "$program" --load >"$log" 2>&1 || status=$?
    fi
    line=$(grep "^$name: [a-z0-9_]*=" "$log" | tail -n 1 || true)
    if [ -n "$line" ]; then echo "$line" >>"$out/summaries"; fi
    if [ -z "$line" ]; then
      echo "$name run $run: no summary line, exit status $status ($log)" >&2
      failed=1
    elif [ "$status" != 0 ]; then
      echo "$name run $run: exit status $status, failures in its summary ($log)" >&2
      failed=1
    fi
    run=$((run + 1))
  done
done

if [ "$counted" = 1 ]; then
  # shellcheck disable=SC2086 # $quick is one flag or none
  "$(dirname "$0")/bench-count.sh" -n "$runs" $quick -o "$out/counted.d" "$build" "$@" >/dev/null || failed=1
fi

echo "benchmarks: $runs run(s) each in $(($(date +%s) - started)) s; outputs in $out"
[ "$isolate" = 1 ] || echo "(not isolated: unshare -n is not allowed here)"

# The table of the keys matching $1 (none of $2) in summary file $3: min, median and max across
# the runs, each key beside its loaded_ twin.
table() {
  awk -v pick="$1" -v skip="$2" '
  function sortValues(list, n,    i, j, v) {
    for (i = 2; i <= n; i++) {
      v = list[i]
      for (j = i - 1; j >= 1 && list[j] > v; j--) list[j + 1] = list[j]
      list[j + 1] = v
    }
  }
  function row(bench, key,    id, n, i, list, median) {
    id = bench SUBSEP key
    if (!(id in count)) return
    n = count[id]
    for (i = 1; i <= n; i++) list[i] = value[id, i] + 0
    sortValues(list, n)
    median = n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
    printf "%-14s %-30s %4d %12.2f %12.2f %12.2f\n", bench, key, n, list[1], median, list[n]
  }
  {
    bench = $1
    sub(/:$/, "", bench)
    if (!(bench in seenBench)) { seenBench[bench] = 1; benches[++benchCount] = bench }
    for (f = 2; f <= NF; f++) {
      eq = index($f, "=")
      if (eq == 0) continue
      key = substr($f, 1, eq - 1)
      if (key !~ pick || (skip != "" && key ~ skip)) continue
      id = bench SUBSEP key
      value[id, ++count[id]] = substr($f, eq + 1)
      plain = key
      sub(/^loaded_/, "", plain)
      if (!((bench, plain) in seenKey)) { seenKey[bench, plain] = 1; keys[bench, ++keyCount[bench]] = plain }
    }
  }
  END {
    printf "%-14s %-30s %4s %12s %12s %12s\n", "bench", "key", "runs", "min", "median", "max"
    for (b = 1; b <= benchCount; b++) {
      bench = benches[b]
      for (k = 1; k <= keyCount[bench]; k++) {
        row(bench, keys[bench, k])
        row(bench, "loaded_" keys[bench, k])
      }
    }
  }
  ' "$3"
}

if [ "$counted" = 1 ]; then
  echo
  echo "counted, per operation (the verdict; load average pinned, see each program's --counted):"
  if [ -f "$out/counted.d/counted" ]; then
    table '.' '^(loaded_)?(pinned|counted_failures)$' "$out/counted.d/counted"
  else
    echo "  no counted figures ($out/counted.d)"
    failed=1
  fi
fi
if [ "$timed" = 1 ]; then
  echo
  echo "timed, quiet and beside the load (for the record: a shared machine moves them):"
  if [ -f "$out/summaries" ]; then table 'ratio|cpu|p50|p99' '' "$out/summaries"; else failed=1; fi
fi
exit "$failed"
