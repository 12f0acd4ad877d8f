// Replies under an event flood: the latency of requests on a robot's command link while the
// controller floods it with watched events at 17,000 a second and the program's callback takes
// 5 ms each (64 slots take about 12,800 a second, so the queue overflows and drops), next to the
// same requests with no flood in the same run; the events sent, the callbacks run, the drops
// said and the resident memory the flood added. A link whose I/O thread started a thread per
// event, or waited for the callbacks, answered in seconds here. The simulator runs in this
// process on a loopback address of its own. VELMORA_BENCH_SECONDS sets the seconds of each half
// (default 3); `--load` measures again beside the standard load (bench_common.h).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "robot_impl/robot_impl.h"
#include "velmora_sim/notification_flood.h"
#include "velmora_sim/simulator.h"

#include "bench_common.h"

namespace {

using namespace std::chrono_literals;
using bench::Clock;

constexpr int kEventsPerSecond = 17'000;
constexpr auto kSlowCallback = 5ms;

long residentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

// The simulator on the first free address of this run's loopback block.
std::unique_ptr<velmora_sim::Simulator> startSimulator() {
  const std::string prefix = bench::loopbackPrefix();
  for (int n = 1; n < 250; ++n) {
    velmora_sim::SimulatorOptions options;
    options.address = prefix + ".9." + std::to_string(n);
    try {
      return std::make_unique<velmora_sim::Simulator>(options);
    } catch (const std::system_error&) {
    }
  }
  throw std::runtime_error("no free loopback address for the simulator");
}

struct Timed {
  std::vector<double> us;
  std::size_t failures = 0;
};

// "sys.info" requests one after the other for `duration`, each timed.
Timed timeRequests(velmora::internal::XService& link, Clock::duration duration) {
  Timed out;
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    Json::Value reply;
    std::error_code ec;
    const auto t0 = Clock::now();
    link.getValue("sys.info", Json::Value(), reply, ec);
    if (ec) {
      ++out.failures;
    } else {
      out.us.push_back(bench::micros(Clock::now() - t0));
    }
  }
  return out;
}

bool measure(bench::Summary& summary, std::chrono::seconds seconds) {
  auto sim = startSimulator();
  velmora::BaseRobot::Impl impl;
  impl.reconnect(sim->address(), sim->address(), 1, 7);
  auto calls = std::make_shared<std::atomic<long>>(0);
  std::error_code ec;
  impl.setEventWatcher(
      velmora::Event::safety,
      [calls](const velmora::EventInfo&) {
        ++*calls;
        std::this_thread::sleep_for(kSlowCallback);
      },
      ec);
  if (ec) {
    std::printf("watching failed: %d\n", ec.value());
    return false;
  }
  sim->command().log().setEnabled(false);
  // The watch takes no reply: a round trip after it shows it has reached the simulator.
  timeRequests(*impl.service, 100ms);

  const Timed quiet = timeRequests(*impl.service, seconds);
  const long residentBefore = residentKiB();
  long residentPeak = residentBefore;
  Timed flooded;
  std::uint64_t sent = 0;
  {
    Json::Value topics(Json::objectValue);
    topics["safety.event.collision"] = true;
    velmora_sim::NotificationFlood flood(sim->command(), topics, kEventsPerSecond);
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        residentPeak = std::max(residentPeak, residentKiB());
        std::this_thread::sleep_for(50ms);
      }
    });
    flooded = timeRequests(*impl.service, seconds);
    sampling = false;
    sampler.join();
    flood.stop();
    sent = flood.sent();
  }
  const bench::Latency q = bench::summarize(quiet.us);
  const bench::Latency f = bench::summarize(flooded.us);
  std::printf("                                   requests   p50 us   p99 us    max us  failures\n");
  std::printf("  no flood                        %9zu %8.1f %8.1f %9.1f %9zu\n", quiet.us.size(), q.p50, q.p99, q.max,
              quiet.failures);
  std::printf("  flood, 5 ms callbacks           %9zu %8.1f %8.1f %9.1f %9zu\n", flooded.us.size(), f.p50, f.p99, f.max,
              flooded.failures);
  std::printf("  %llu events sent (%.0f/s), %ld callbacks, resident growth %ld KiB\n",
              static_cast<unsigned long long>(sent), static_cast<double>(sent) / static_cast<double>(seconds.count()),
              calls->load(), residentPeak - residentBefore);
  summary.add("quiet_p99_us", q.p99, 1).add("flood_p50_us", f.p50, 1).add("flood_p99_us", f.p99, 1);
  summary.add("flood_max_us", f.max, 1).add("p99_ratio", bench::ratio(f.p99, q.p99));
  summary.add("events_per_s", static_cast<double>(sent) / static_cast<double>(seconds.count()), 0);
  summary.add("resident_growth_kib", static_cast<double>(residentPeak - residentBefore), 0);
  summary.add("failures", static_cast<double>(quiet.failures + flooded.failures), 0);
  return quiet.failures + flooded.failures == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool load = bench::loadAsked(argc, argv);
  const auto seconds = std::chrono::seconds(std::max<std::size_t>(1, bench::envOr("VELMORA_BENCH_SECONDS", 3)));
  const bench::Scratch scratch("event_flood");
  bench::Summary summary("event_flood");
  return bench::measureQuietAndLoaded(load, summary, [&](bench::Summary& out) { return measure(out, seconds); });
}
