#pragma once
// Counted figures: what an operation costs in events a busy machine does not move, next to a raw
// client doing the same wire exchange in the same run. A figure is measured per operation as
// (count of a run of N2 operations - count of a run of N1) / (N2 - N1), so what a run costs once
// (starting threads, the first reads) drops out. Counted per run, over every thread of the
// program (the simulators are processes of their own and not counted):
// - system calls, futex calls and receive calls (recvfrom + recvmsg): kernel tracepoints;
// - wake-ups the program's threads gave (sched_wakeup, the simulators' included) and context
//   switches of its threads (each sleep is one);
// - heap allocations and the bytes they hold at the end of the run (alloc_counter.h);
// - messages sent and received on TCP connections (wire_counter.h);
// - user-space instructions: run under `valgrind --tool=callgrind`, each run is a dump of its
//   own named `<figure>#<operations>`, which tools/bench-count.sh turns into `<figure>_instr`.
// Counted runs pin the load average the library's waits follow (bench_common.h, --pin-load).
// Include it in exactly one file of a benchmark program: it brings the allocation and message
// counters.

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "bench_common.h"
#include "wire_counter.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VELMORA_BENCH_CALLGRIND 1
#else
#define VELMORA_BENCH_CALLGRIND 0
#endif

namespace bench {

/// What one run counted, or per operation once differenced.
enum Metric : unsigned {
  kSyscalls,
  kFutex,
  kReceives,
  kWakeups,
  kSwitches,
  kAllocations,
  kLiveBytes,
  kSent,
  kReceived,
  kMetricCount
};

struct MetricInfo {
  const char* key;     // in the summary line: `<figure>_<key>`
  const char* header;  // in the table
  int decimals;
};

inline const MetricInfo& metricInfo(unsigned metric) {
  static const MetricInfo table[kMetricCount] = {
      {"syscalls", "syscalls", 2}, {"futex", "futex", 2},       {"recvs", "recvs", 2},
      {"wakeups", "wake-ups", 2},  {"switches", "switches", 2}, {"allocs", "allocs", 2},
      {"live_bytes", "live B", 0}, {"msgs_out", "msgs out", 2}, {"msgs_in", "msgs in", 2}};
  return table[metric];
}

/// A set of metrics, one bit each.
using Metrics = unsigned;
constexpr Metrics bit(Metric m) { return 1U << m; }
constexpr Metrics kCalls = bit(kSyscalls) | bit(kFutex) | bit(kAllocations);

struct Counts {
  std::array<double, kMetricCount> value{};
  Counts operator-(const Counts& o) const {
    Counts d;
    for (unsigned i = 0; i < kMetricCount; ++i) d.value[i] = value[i] - o.value[i];
    return d;
  }
  Counts operator/(double n) const {
    Counts d;
    for (unsigned i = 0; i < kMetricCount; ++i) d.value[i] = value[i] / n;
    return d;
  }
};

inline bool underValgrind() {
#if VELMORA_BENCH_CALLGRIND
  return RUNNING_ON_VALGRIND != 0;
#else
  return false;
#endif
}

/// Kernel counters on every thread the process has when made, each inherited by the threads and
/// processes that thread starts after: together they count the whole program from then on.
class TaskCounters {
 public:
  // The kernel counters, in the order of the Metric values they feed (receives takes two).
  enum Event : unsigned { kEnter, kEnterFutex, kEnterRecvfrom, kEnterRecvmsg, kWakeup, kSwitch, kEventCount };

  TaskCounters() {
    std::vector<int> tasks;
    if (DIR* dir = ::opendir("/proc/self/task")) {
      while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') tasks.push_back(std::atoi(entry->d_name));
      }
      ::closedir(dir);
    }
    // The calling thread's last: the counters opened after its own would count their opening.
    const int self = static_cast<int>(::syscall(SYS_gettid));
    std::stable_partition(tasks.begin(), tasks.end(), [self](int t) { return t != self; });
    fds_.reserve(tasks.size() * kEventCount);
    for (const int task : tasks) {
      for (unsigned e = 0; e < kEventCount; ++e) fds_.push_back(open(task, static_cast<Event>(e)));
    }
  }
  ~TaskCounters() {
    for (const int fd : fds_) {
      if (fd >= 0) ::close(fd);
    }
  }
  TaskCounters(const TaskCounters&) = delete;
  TaskCounters& operator=(const TaskCounters&) = delete;

  /// Each event's total over every task; NaN for one this kernel does not offer.
  std::array<double, kEventCount> read() const {
    std::array<double, kEventCount> total{};
    // The calling thread's first, for the same reason.
    for (std::size_t i = fds_.size(); i-- > 0;) {
      const unsigned e = static_cast<unsigned>(i % kEventCount);
      std::uint64_t n = 0;
      if (fds_[i] < 0 || ::read(fds_[i], &n, sizeof n) != static_cast<ssize_t>(sizeof n)) {
        total[e] = std::nan("");
        continue;
      }
      total[e] += static_cast<double>(n);
    }
    return total;
  }

  /// The tracepoint's number, or -1: tracefs where it is mounted, or under debugfs.
  static long tracepoint(const char* name) {
    for (const char* root : {"/sys/kernel/tracing/events/", "/sys/kernel/debug/tracing/events/"}) {
      const std::string path = std::string(root) + name + "/id";
      if (FILE* f = std::fopen(path.c_str(), "r")) {
        long id = -1;
        if (std::fscanf(f, "%ld", &id) != 1) id = -1;
        std::fclose(f);
        return id;
      }
    }
    return -1;
  }

 private:
  static int open(int task, Event e) {
    static const std::array<long, kEventCount> ids = {
        tracepoint("raw_syscalls/sys_enter"),      tracepoint("syscalls/sys_enter_futex"),
        tracepoint("syscalls/sys_enter_recvfrom"), tracepoint("syscalls/sys_enter_recvmsg"),
        tracepoint("sched/sched_wakeup"),          0};
    perf_event_attr attr{};
    attr.size = sizeof attr;
    if (e == kSwitch) {
      attr.type = PERF_TYPE_SOFTWARE;
      attr.config = PERF_COUNT_SW_CONTEXT_SWITCHES;
    } else {
      if (ids[e] < 0) return -1;
      attr.type = PERF_TYPE_TRACEPOINT;
      attr.config = static_cast<std::uint64_t>(ids[e]);
    }
    attr.inherit = 1;
    return static_cast<int>(::syscall(SYS_perf_event_open, &attr, task, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }

  std::vector<int> fds_;
};

/// One counted run: everything the program does between its making and `finish`. Under
/// callgrind it is a dump of its own, named by `label`.
class Region {
 public:
  explicit Region(std::string label) : label_(std::move(label)) {
    if (!underValgrind()) counters_ = std::make_unique<TaskCounters>();
    allocations_ = processAllocations.load();
    live_ = processLiveBytes.load();
    sent_ = messagesSent.load();
    received_ = messagesReceived.load();
#if VELMORA_BENCH_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
  }

  Counts finish() {
#if VELMORA_BENCH_CALLGRIND
    CALLGRIND_DUMP_STATS_AT(label_.c_str());
#endif
    Counts c;
    c.value[kAllocations] = static_cast<double>(processAllocations.load() - allocations_);
    c.value[kLiveBytes] = static_cast<double>(processLiveBytes.load() - live_);
    c.value[kSent] = static_cast<double>(messagesSent.load() - sent_);
    c.value[kReceived] = static_cast<double>(messagesReceived.load() - received_);
    if (counters_) {
      const auto k = counters_->read();
      c.value[kSyscalls] = k[TaskCounters::kEnter];
      c.value[kFutex] = k[TaskCounters::kEnterFutex];
      c.value[kReceives] = k[TaskCounters::kEnterRecvfrom] + k[TaskCounters::kEnterRecvmsg];
      c.value[kWakeups] = k[TaskCounters::kWakeup];
      c.value[kSwitches] = k[TaskCounters::kSwitch];
      counters_.reset();
    } else {
      for (const Metric m : {kSyscalls, kFutex, kReceives, kWakeups, kSwitches}) c.value[m] = std::nan("");
    }
    return c;
  }

 private:
  std::string label_;
  std::unique_ptr<TaskCounters> counters_;
  std::uint64_t allocations_ = 0, sent_ = 0, received_ = 0;
  std::int64_t live_ = 0;
};

/// The figures of one counted program: rows of per-operation counts, printed as a table and
/// added to its summary line.
class CountedFigures {
 public:
  /// Starts counting live bytes and messages; says how the counts are taken.
  /// `prefix` goes before each figure's dump name: "loaded_" beside the load.
  CountedFigures(const char* program, std::string prefix) : prefix_(std::move(prefix)) {
    // Under valgrind only instructions count: the live bytes' and the messages' own bookkeeping
    // would add to them.
    trackLiveBytes = !underValgrind();
    countWire = !underValgrind();
    std::printf("%s: counted figures, per operation: (count of N2 operations - count of N1) / (N2 - N1)%s\n", program,
                underValgrind() ? "; under valgrind: instructions in its dumps, the other counts not meaningful" : "");
  }

  /// Counts `run(n1)` and `run(n2)` (after one unmeasured `run(n1)` to warm up), each doing
  /// `per` operations per unit of n, and keeps the difference per operation as row `figure`
  /// (`raw_...` for a baseline); `metrics` are the ones its summary keys carry.
  template <typename Run>
  Counts count(const std::string& figure, const char* what, std::size_t n1, std::size_t n2, std::size_t per,
               Metrics metrics, const Run& run) {
    run(n1);
    auto once = [&](std::size_t n) {
      Region region(prefix_ + figure + "#" + std::to_string(n * per));
      const bool ok = run(n);
      if (!ok) ++failures_;
      return region.finish();
    };
    const Counts a = once(n1);
    const Counts b = once(n2);
    const Counts perOp = (b - a) / static_cast<double>((n2 - n1) * per);
    rows_.push_back(Row{figure, what, perOp, metrics, n1 * per, n2 * per});
    return perOp;
  }

  void print() const {
    std::printf("  %-16s %-48s", "figure", "");
    for (unsigned m = 0; m < kMetricCount; ++m) std::printf(" %9s", metricInfo(m).header);
    std::printf("   N1..N2\n");
    for (const Row& row : rows_) {
      std::printf("  %-16s %-48s", row.figure.c_str(), row.what);
      for (unsigned m = 0; m < kMetricCount; ++m) std::printf(" %9.*f", metricInfo(m).decimals, row.counts.value[m]);
      std::printf("   %zu..%zu\n", row.n1, row.n2);
    }
    if (failures_ != 0) std::printf("  FAILED runs: %zu\n", failures_);
  }

  /// `<figure>_<metric>` for each row's metrics, then `pinned` and `failures`.
  void addTo(Summary& summary) const {
    for (const Row& row : rows_) {
      for (unsigned m = 0; m < kMetricCount; ++m) {
        if ((row.metrics & (1U << m)) == 0 || std::isnan(row.counts.value[m])) continue;
        summary.add((row.figure + "_" + metricInfo(m).key).c_str(), row.counts.value[m], metricInfo(m).decimals);
      }
    }
    summary.add("pinned", options().pinned ? 1 : 0, 0);
    summary.add("counted_failures", static_cast<double>(failures_), 0);
  }

  bool ok() const { return failures_ == 0; }

 private:
  struct Row {
    std::string figure;
    const char* what;
    Counts counts;
    Metrics metrics;
    std::size_t n1, n2;
  };
  std::string prefix_;
  std::vector<Row> rows_;
  std::size_t failures_ = 0;
};

/// Runs the counted figures `measure(figures)` adds, quiet and, with --load, beside the standard
/// load (keys prefixed "loaded_": they should not move); prints the table and the summary line.
template <typename Measure>
int countedMain(const char* program, const Measure& measure) {
  Summary summary(program);
  return measureQuietAndLoaded(options().load, summary, [&](Summary& out) {
    CountedFigures figures(program, out.prefix());
    measure(figures);
    figures.print();
    figures.addTo(out);
    return figures.ok();
  });
}

}  // namespace bench
