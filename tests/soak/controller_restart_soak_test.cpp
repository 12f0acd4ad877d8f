// A program that runs for a long time: several robots, each with its own controller, a state
// stream read without pause, a watched event, requests without pause, and every controller
// restarted every few seconds. After each restart every robot's stream and event must come back
// by themselves, and every request must end with a code a caller can act on, in bounded time.
//
// Short under ctest; set VELMORA_SOAK_SECONDS (and VELMORA_SOAK_ROBOTS,
// VELMORA_SOAK_RESTART_SECONDS) to run it long: VELMORA_SOAK_SECONDS=600 build/tests/test_soak

#include <velmora/error.h>
#include <velmora/exception.h>
#include <velmora/robots.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/log_registry.h"
#include "robot_impl/event_delivery.h"
#include "robot_impl/robot_fixture.h"
#include "support/loopback.h"
#include "support/process_stats.h"
#include "velmora_sim/simulator.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr) return fallback;
  const int parsed = std::atoi(value);
  return parsed > 0 ? parsed : fallback;
}

long msSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void raiseTo(std::atomic<long>& most, long value) {
  long seen = most.load();
  while (value > seen && !most.compare_exchange_weak(seen, value)) {
  }
}

// What one robot met; shared with its event callback, which may run after the robot is gone.
struct Counters {
  std::atomic<std::uint64_t> packets{0};
  std::atomic<std::uint64_t> events{0};
  std::atomic<std::uint64_t> streamRestarts{0};  // by the program, after the stream said it stopped
  std::atomic<std::uint64_t> ok{0}, lost{0}, timedOut{0}, other{0};
  std::atomic<long> longestRequestMs{0};
};

// One controller on an address of its own, restarted as a whole.
class Controller {
 public:
  explicit Controller(std::string address) : address_(std::move(address)) { start(); }
  void stop() { sim_.reset(); }
  void start() {
    velmora_sim::SimulatorOptions options;
    options.address = address_;
    sim_ = std::make_unique<velmora_sim::Simulator>(options);
    // Its record of every request would be the process's growth, not the library's.
    sim_->command().log().setEnabled(false);
  }
  velmora_sim::Simulator& sim() { return *sim_; }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  std::unique_ptr<velmora_sim::Simulator> sim_;
};

// The test's address with its last byte moved by `offset`.
std::string nearbyAddress(const std::string& base, int offset) {
  const auto dot = base.rfind('.');
  const int last = std::stoi(base.substr(dot + 1));
  return base.substr(0, dot + 1) + std::to_string((last - 1 + offset) % 254 + 1);
}

class SoakTest : public ScratchCwd, public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 10s));
    velmora::internal::LogRegistry::instance().drop("VELSIM0000000001");
  }
};

}  // namespace

TEST_F(SoakTest, RobotsComeBackAfterEveryControllerRestart) {
  const auto duration = std::chrono::seconds(setting("VELMORA_SOAK_SECONDS", 15));
  const int robotCount = setting("VELMORA_SOAK_ROBOTS", 4);
  const auto period = std::chrono::seconds(setting("VELMORA_SOAK_RESTART_SECONDS", 4));
  // Generous: a reconnection comes a second after the loss, on a machine that may be loaded.
  constexpr auto kRecoveryBound = 20s;

  std::vector<std::unique_ptr<Controller>> controllers;
  std::vector<std::unique_ptr<velmora::OstraMaxRobot>> robots;
  std::vector<std::shared_ptr<Counters>> counters;
  const std::string base = testLoopbackAddress();
  for (int i = 0; i < robotCount; ++i) {
    controllers.push_back(std::make_unique<Controller>(nearbyAddress(base, i)));
    const std::string& address = controllers.back()->address();
    robots.push_back(std::make_unique<velmora::OstraMaxRobot>(address, address));
    counters.push_back(std::make_shared<Counters>());
    std::error_code ec;
    const auto count = counters.back();
    robots.back()->setEventWatcher(
        velmora::Event::safety, [count](const velmora::EventInfo&) { ++count->events; }, ec);
    ASSERT_FALSE(ec) << ec.message();
  }

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < robotCount; ++i) {
    velmora::OstraMaxRobot* robot = robots[static_cast<std::size_t>(i)].get();
    Counters* count = counters[static_cast<std::size_t>(i)].get();
    // The stream, read as fast as it comes; started again only when it says it stopped.
    threads.emplace_back([&stop, robot, count] {
      bool running = false;
      while (!stop) {
        try {
          if (!running) {
            robot->startReceiveRobotState(1ms, {"q_m", "psi_m"});
            running = true;
          }
          if (robot->updateRobotState(20ms) != 0) ++count->packets;
        } catch (const velmora::RealtimeStateException&) {
          if (running) ++count->streamRestarts;
          running = false;
          robot->stopReceiveRobotState();
          std::this_thread::sleep_for(100ms);
        } catch (const velmora::Exception&) {
          // A start refused while the controller is away.
          running = false;
          std::this_thread::sleep_for(100ms);
        }
      }
      robot->stopReceiveRobotState();
    });
    // Requests without pause.
    threads.emplace_back([&stop, robot, count] {
      while (!stop) {
        std::error_code ec;
        const auto began = Clock::now();
        robot->powerState(ec);
        raiseTo(count->longestRequestMs, msSince(began));
        if (!ec) {
          ++count->ok;
        } else if (ec.value() == 256) {
          ++count->lost;
          std::this_thread::sleep_for(10ms);
        } else if (ec.value() == 263) {
          ++count->timedOut;
        } else {
          ++count->other;
        }
      }
    });
  }

  const auto collision = [] {
    Json::Value topics(Json::objectValue);
    topics["safety.event.collision"] = true;
    return topics;
  }();
  // Every robot's stream and event, both seen since `packets`/`events` were taken.
  const auto allBack = [&](const std::vector<std::uint64_t>& packets, const std::vector<std::uint64_t>& events) {
    for (std::size_t i = 0; i < counters.size(); ++i) {
      if (counters[i]->packets <= packets[i] || counters[i]->events <= events[i]) return false;
    }
    return true;
  };
  const auto awaitAllBack = [&](const std::vector<std::uint64_t>& packets, const std::vector<std::uint64_t>& events) {
    const auto began = Clock::now();
    while (!allBack(packets, events) && Clock::now() - began < kRecoveryBound) {
      for (auto& controller : controllers) controller->sim().command().publish(collision);
      std::this_thread::sleep_for(50ms);
    }
    return allBack(packets, events);
  };
  const auto snapshot = [&](auto member) {
    std::vector<std::uint64_t> values;
    for (const auto& c : counters) values.push_back(((*c).*member).load());
    return values;
  };

  ASSERT_TRUE(awaitAllBack(snapshot(&Counters::packets), snapshot(&Counters::events))) << "never up at all";
  const int fdsAtStart = openFdCount();
  const int threadsAtStart = threadCount();
  const long rssAtStart = residentKiB();

  int restarts = 0;
  int recovered = 0;
  long slowestRecoveryMs = 0;
  const auto end = Clock::now() + duration;
  while (Clock::now() < end) {
    const auto cycle = Clock::now();
    for (auto& controller : controllers) controller->stop();
    // What the old controllers sent is read meanwhile: only what comes after counts.
    std::this_thread::sleep_for(200ms);
    const auto packets = snapshot(&Counters::packets);
    const auto events = snapshot(&Counters::events);
    for (auto& controller : controllers) controller->start();
    ++restarts;
    const auto restarted = Clock::now();
    if (awaitAllBack(packets, events)) {
      ++recovered;
      slowestRecoveryMs = std::max(slowestRecoveryMs, msSince(restarted));
    } else {
      ADD_FAILURE() << "restart " << restarts << ": a stream or an event did not come back within 20 s";
    }
    std::this_thread::sleep_until(cycle + period);
  }
  stop = true;
  for (auto& t : threads) t.join();

  std::uint64_t packets = 0, events = 0, streamRestarts = 0, ok = 0, lost = 0, timedOut = 0, other = 0;
  long longest = 0;
  for (const auto& c : counters) {
    packets += c->packets;
    events += c->events;
    streamRestarts += c->streamRestarts;
    ok += c->ok;
    lost += c->lost;
    timedOut += c->timedOut;
    other += c->other;
    longest = std::max(longest, c->longestRequestMs.load());
  }
  robots.clear();
  const long rssGrowthKiB = residentKiB() - rssAtStart;
  const int fdGrowth = openFdCount() - fdsAtStart;
  const int threadGrowth = threadCount() - threadsAtStart;
  std::printf(
      "soak: %d robot(s), %d restart(s), %d recovered (slowest %ld ms); %llu packets, %llu events, %llu stream "
      "restart(s) by the program; requests %llu ok, %llu 256, %llu 263, %llu other, longest %ld ms; fds %+d, "
      "threads %+d, rss %+ld KiB\n",
      robotCount, restarts, recovered, slowestRecoveryMs, static_cast<unsigned long long>(packets),
      static_cast<unsigned long long>(events), static_cast<unsigned long long>(streamRestarts),
      static_cast<unsigned long long>(ok), static_cast<unsigned long long>(lost),
      static_cast<unsigned long long>(timedOut), static_cast<unsigned long long>(other), longest, fdGrowth,
      threadGrowth, rssGrowthKiB);
  RecordProperty("restarts", restarts);
  RecordProperty("slowest_recovery_ms", static_cast<int>(slowestRecoveryMs));

  EXPECT_GE(restarts, 1);
  EXPECT_EQ(recovered, restarts);
  EXPECT_EQ(streamRestarts, 0u) << "every stream resumed by itself";
  EXPECT_EQ(other, 0u) << "requests end with 0, 256 or 263";
  // Its wait is 10 s; what a busy machine adds to that is no fault, a request that hangs is.
  EXPECT_LT(longest, 20'000) << "no request past its wait";
  // Robots gone, their threads and sockets with them (event deliveries may still be ending).
  EXPECT_LT(fdGrowth, 16);
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A few MiB of allocator arenas settle in the first restarts; a leak per request, packet or
  // restart grows past this within the suite's run. (A sanitizer's quarantine and shadow grow
  // by themselves.)
  EXPECT_LT(rssGrowthKiB, 32 * 1024);
#endif
}
