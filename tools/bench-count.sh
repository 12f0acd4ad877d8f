#!/bin/sh
# Counted figures of the benchmark programs: each runs with `--counted` (bench/counted.h), which
# pins the load average the library's waits follow and counts system calls, futex and receive
# calls, wake-ups, allocations, live bytes and messages per operation next to its raw baseline;
# then again under `valgrind --tool=callgrind`, whose dumps, one per counted run, give the
# user-space instructions per operation (`<figure>_instr`). Prints one line per program,
# `<name>: <counted keys>`. Builds nothing; needs root (a mount namespace for the pin, a network
# namespace for the simulators, the kernel's tracepoints).
#
# usage: tools/bench-count.sh [-n RUNS] [-q] [-l] [-p DIR] [-o DIR] BUILD_DIR [BENCH...]
#   RUNS    runs of each program (default 1): their lines should repeat within a few percent
#   -q      no callgrind (no instruction counts; a run then takes seconds)
#   -l      also beside the standard load (`--load`): the same keys prefixed loaded_
#   -p DIR  profiles: for each library figure, the 10 functions with the most inclusive
#           instructions per operation, differenced as the figures are, into DIR
#   -o DIR  where the outputs are kept (default: a new temporary folder, named at the end)
#   BENCH   e.g. request_rtt or bench_request_rtt (default: every bench_* under BUILD_DIR/bench)
# bench_md5's baseline is the md5sum program, counted here over 1 and 5 MiB files.
set -eu

usage() {
  echo "usage: $0 [-n RUNS] [-q] [-l] [-p DIR] [-o DIR] BUILD_DIR [BENCH...]" >&2
  exit 2
}

runs=1
callgrind=1
load=
profiles=
out=
while getopts n:qlp:o: opt; do
  case $opt in
    n) runs=$OPTARG ;;
    q) callgrind=0 ;;
    l) load=--load ;;
    p) profiles=$OPTARG ;;
    o) out=$OPTARG ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
case $runs in '' | *[!0-9]* | 0) usage ;; esac
build=$1
shift
[ -d "$build/bench" ] || { echo "$0: no $build/bench: build the bench_* targets first" >&2; exit 2; }
if [ "$callgrind" = 1 ] && ! command -v valgrind >/dev/null; then
  echo "$0: no valgrind: counting without instructions" >&2
  callgrind=0
fi

if [ $# -eq 0 ]; then
  for program in "$build"/bench/bench_*; do
    [ -x "$program" ] && [ -f "$program" ] && set -- "$@" "$(basename "$program")"
  done
fi
[ $# -ge 1 ] || { echo "$0: no bench_* program under $build/bench" >&2; exit 2; }
if [ -z "$out" ]; then out=$(mktemp -d "${TMPDIR:-/tmp}/bench-count.XXXXXX"); fi
mkdir -p "$out"
[ -z "$profiles" ] || mkdir -p "$profiles"

# Runs "$@" in a network namespace of its own where allowed, so its simulators take no loopback
# address another run or test holds.
isolated() {
  if unshare -n true 2>/dev/null; then
    # shellcheck disable=SC2016 # "$@" is the inner shell's
    unshare -n sh -c 'ip link set lo up && exec "$@"' sh "$@"
  else
    "$@"
  fi
}

# "<label> <instructions>" for each dump a counted run made in folder $1.
dumpTotals() {
  for dump in "$1"/cg.*; do
    [ -f "$dump" ] || continue
    awk '/^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0 }
         /^(totals|summary): / { total = $2 }
         END { if (label != "" && total != "") print label, total }' "$dump"
  done
}

# `<figure>_instr=<per operation>` for each figure of a folder's dumps: the difference of its
# two runs over the difference of their operations.
instrKeys() {
  dumpTotals "$1" | awk '
    { at = index($1, "#"); figure = substr($1, 1, at - 1); ops = substr($1, at + 1) + 0
      n = ++count[figure]; op[figure, n] = ops; total[figure, n] = $2 + 0
      if (n == 1) order[++figures] = figure }
    END {
      for (i = 1; i <= figures; i++) {
        f = order[i]
        if (count[f] != 2 || op[f, 2] == op[f, 1]) continue
        a = 1; b = 2; if (op[f, 1] > op[f, 2]) { a = 2; b = 1 }
        printf " %s_instr=%.0f", f, (total[f, b] - total[f, a]) / (op[f, b] - op[f, a])
      }
    }'
}

# The dump of figure $2 with the most or fewest operations ($3: max or min) in folder $1.
dumpOf() {
  for dump in "$1"/cg.*; do
    [ -f "$dump" ] || continue
    label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
    case $label in "$2#"*) echo "${label#*#} $dump" ;; esac
  done | sort -n | if [ "$3" = max ]; then tail -n 1; else head -n 1; fi
}

# Inclusive instructions per function of one dump: "<instructions> <file>:<function>", without
# the program's own frames (main, the counting harness, the start code), paths cut to the file.
inclusive() {
  # From / : inside the source tree it would shorten and merge the file names.
  (cd / && callgrind_annotate --inclusive=yes --threshold=100 --auto=no "$1" 2>/dev/null) | awk '
    /file:function/ { listing = 1; next }
    listing && /^ *[0-9][0-9,]* / {
      n = $1; gsub(/,/, "", n)
      line = $0; sub(/^ *[0-9][0-9,]* +(\([^)]*\) +)?/, "", line); sub(/ \[[^]]*\]$/, "", line)
      if (line ~ /(^|\/)bench\/|below main|libc-start|libc_start|^\?\?\?:0x/) next
      sub(/^[^:]*\//, "", line)
      print n, substr(line, 1, 160)
    }'
}

# The top 10 by inclusive instructions per operation of figure $2 in folder $1, into file $3.
profile() {
  big=$(dumpOf "$1" "$2" max)
  small=$(dumpOf "$1" "$2" min)
  [ -n "$big" ] && [ -n "$small" ] && [ "$big" != "$small" ] || return 0
  ops=$((${big%% *} - ${small%% *}))
  {
    echo "$2: inclusive instructions per operation, (dump of ${big%% *} - dump of ${small%% *}) / $ops"
    { inclusive "${big#* }" | sed 's/^/B /'; inclusive "${small#* }" | sed 's/^/A /'; } | awk -v ops="$ops" '
      { side = $1; n = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if (side == "B") v[$0] += n; else v[$0] -= n }
      END { for (f in v) printf "%12.0f  %s\n", v[f] / ops, f }' | sort -rn | head -n 10
  } >"$3"
}

# md5sum's own figures per KiB, over 1 and 5 MiB of the same bytes.
md5sumKeys() {
  command -v md5sum >/dev/null || return 0
  head -c 1048576 /dev/urandom >"$out/md5.1"
  head -c 5242880 /dev/urandom >"$out/md5.5"
  calls() { perf stat -x, -e raw_syscalls:sys_enter md5sum "$1" 2>&1 >/dev/null | awk -F, '/raw_syscalls/ { print $1 }'; }
  a=$(calls "$out/md5.1" || true)
  b=$(calls "$out/md5.5" || true)
  perKib() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN { printf "%.*f", d, (b - a) / 4096 }'; }
  if [ -n "$a" ] && [ -n "$b" ]; then printf ' raw_kib_syscalls=%s' "$(perKib "$a" "$b" 4)"; fi
  if [ "$callgrind" = 1 ]; then
    valgrind --tool=callgrind --callgrind-out-file="$out/md5sum.1.cg" md5sum "$out/md5.1" >/dev/null 2>&1
    valgrind --tool=callgrind --callgrind-out-file="$out/md5sum.5.cg" md5sum "$out/md5.5" >/dev/null 2>&1
    a=$(awk '/^(totals|summary): / { print $2; exit }' "$out/md5sum.1.cg")
    b=$(awk '/^(totals|summary): / { print $2; exit }' "$out/md5sum.5.cg")
    printf ' raw_kib_instr=%s' "$(perKib "$a" "$b" 0)"
  fi
  rm -f "$out/md5.1" "$out/md5.5"
}

failed=0
started=$(date +%s)
for bench in "$@"; do
  name=${bench#bench_}
  program=$build/bench/bench_$name
  [ -x "$program" ] || { echo "$0: no $program" >&2; failed=1; continue; }
  run=1
  while [ "$run" -le "$runs" ]; do
    log=$out/$name.$run.log
    status=0
    # shellcheck disable=SC2086 # $load is one flag or none
    isolated "$program" --counted $load >"$log" 2>&1 || status=$?
    line=$(grep "^$name: [a-z0-9_]*=" "$log" | tail -n 1 || true)
    if [ -z "$line" ] || [ "$status" != 0 ]; then
      echo "$name run $run: exit status $status ($log)" >&2
      failed=1
    fi
    if [ -n "$line" ] && [ "$callgrind" = 1 ]; then
      dumps=$out/$name.$run.callgrind
      rm -rf "$dumps"
      mkdir -p "$dumps"
      status=0
      # shellcheck disable=SC2086
      isolated valgrind --tool=callgrind --callgrind-out-file="$dumps/cg.%p" "$program" --counted $load \
        >"$log.callgrind" 2>&1 || status=$?
      [ "$status" = 0 ] || { echo "$name run $run under callgrind: exit status $status ($log.callgrind)" >&2; failed=1; }
      line="$line$(instrKeys "$dumps")"
      if [ -n "$profiles" ] && [ "$run" = 1 ]; then
        for figure in $(dumpTotals "$dumps" | awk '{ sub(/#.*/, "", $1); print $1 }' | sort -u); do
          case $figure in raw_* | loaded_*) continue ;; esac
          profile "$dumps" "$figure" "$profiles/$name.$figure.top10.txt"
        done
      fi
    fi
    if [ "$name" = md5 ] && [ -n "$line" ]; then line="$line$(md5sumKeys)"; fi
    if [ -n "$line" ]; then echo "$line" | tee -a "$out/counted"; fi
    run=$((run + 1))
  done
done
echo "counted: $runs run(s) each in $(($(date +%s) - started)) s; outputs in $out" >&2
exit "$failed"
