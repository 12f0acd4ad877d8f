#pragma once
// What the queued-motion benchmarks share: a robot's motion queue started, and its finish reports
// counted as they arrive.

#include <velmora/robots.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "bench_common.h"

namespace bench {

/// Declared before the robot it counts for: the robot's callbacks may run until it is destroyed.
class FinishCount {
 public:
  /// Watches the robot's motion reports and starts its queue; false, said on stderr, when refused.
  bool start(velmora::OstraMaxRobot& robot) {
    std::error_code ec;
    robot.setEventWatcher(
        velmora::Event::moveExecution,
        [this](const velmora::EventInfo&) {
          const std::uint64_t now = finished_.fetch_add(1, std::memory_order_release) + 1;
          // Only the finish a sleeper waits for wakes it: a count stays free of the others.
          if (now == target_.load(std::memory_order_acquire)) {
            std::lock_guard<std::mutex> lock(mutex_);
            reached_.notify_all();
          }
        },
        ec);
    if (!ec) robot.moveStart(ec);
    if (ec) std::fprintf(stderr, "moveStart failed (%d)\n", ec.value());
    return !ec;
  }
  std::uint64_t count() const { return finished_.load(std::memory_order_acquire); }
  /// Until `n` moves have been reported finished; false after a minute without.
  bool waitFor(std::uint64_t n) const {
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (count() < n) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return true;
  }
  /// The same, asleep until the `n`th finish wakes it (no clock read, no polling: what a counted
  /// run waits costs one sleep and one wake-up); false after a minute without.
  bool sleepUntil(std::uint64_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    target_.store(n, std::memory_order_release);
    const bool reached = reached_.wait_for(lock, std::chrono::seconds(60), [&] { return count() >= n; });
    target_.store(0, std::memory_order_release);
    return reached;
  }

 private:
  std::atomic<std::uint64_t> finished_{0};
  std::atomic<std::uint64_t> target_{0};
  std::mutex mutex_;
  std::condition_variable reached_;
};

}  // namespace bench
