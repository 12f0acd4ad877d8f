// A cell's network failing under the robot: a cable pulled while requests and motion commands
// are under way, and a controller rebooted behind a pulled cable while the link idles. Each test
// runs in a network namespace of its own (support/net_namespace.h), so that its iptables rule
// touches nothing else; without root it is skipped.
//
// The bounds each asserts are the ones the robot's header promises: the link is lost within the
// liveness bound of the last byte the controller acknowledged (11 s; a loaded machine gets a
// margin), the first request succeeds within 2 s of the cable coming back, nothing a program was
// told failed reaches the controller later, and the stream and the watches come back.

#include <velmora/error.h>
#include <velmora/exception.h>
#include <velmora/robots.h>

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "robot_impl/robot_fixture.h"
#include "support/loopback.h"
#include "support/net_namespace.h"
#include "velmora_sim/simulator.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The robot header's liveness bound, and what a machine with every core busy may add to it.
constexpr auto kLivenessBound = 11s;
constexpr auto kLoadedMargin = 3s;
constexpr auto kFirstSuccessBound = 2s;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// What the connection handler said, and when.
struct LinkEvents {
  std::mutex mutex;
  std::vector<std::pair<bool, Clock::time_point>> events;

  std::function<void(bool)> handler() {
    return [this](bool up) {
      std::lock_guard<std::mutex> lock(mutex);
      events.emplace_back(up, Clock::now());
    };
  }
  // The first event `up` at or after `since`.
  std::optional<Clock::time_point> first(bool up, Clock::time_point since) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [isUp, at] : events) {
      if (isUp == up && at >= since) return at;
    }
    return std::nullopt;
  }
  bool waitFor(bool up, Clock::time_point since, std::chrono::milliseconds bound) {
    return waitUntil([&] { return first(up, since).has_value(); }, bound);
  }
};

class LinkFaultTest : public ScratchCwd, public ::testing::Test {
 protected:
  // Made in the namespace's child only: the test program as started runs nothing itself.
  void startController() {
    velmora_sim::SimulatorOptions options;
    options.address = address;
    sim = std::make_unique<velmora_sim::Simulator>(options);
  }
  void TearDown() override {
    EXPECT_TRUE(waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 5s));
    velmora::internal::LogRegistry::instance().drop("VELSIM0000000001");
  }

  const std::string address = testLoopbackAddress();
  std::unique_ptr<velmora_sim::Simulator> sim;
};

}  // namespace

TEST_F(LinkFaultTest, APulledCableUnderLoadIsLostInTimeAndNothingFailedRunsLater) {
  if (!inOwnNetNamespace()) return runInOwnNetNamespace();
  startController();
  velmora::OstraMaxRobot robot(address, address);
  LinkEvents link;
  robot.setConnectionHandler(link.handler());
  std::error_code ec;
  robot.setEventWatcher(
      velmora::Event::safety, [](const velmora::EventInfo&) {}, ec);
  ASSERT_FALSE(ec);

  // Requests without pause from two threads, each result stamped.
  struct Outcome {
    Clock::time_point began, ended;
    int code;
  };
  std::mutex outcomesMutex;
  std::vector<Outcome> outcomes;
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int t = 0; t < 2; ++t) {
    load.emplace_back([&] {
      while (!stop) {
        std::error_code code;
        const auto began = Clock::now();
        robot.powerState(code);
        {
          std::lock_guard<std::mutex> lock(outcomesMutex);
          outcomes.push_back({began, Clock::now(), code.value()});
        }
        if (code) std::this_thread::sleep_for(20ms);
      }
    });
  }
  const std::shared_ptr<void> joinLoad(nullptr, [&](void*) {
    stop = true;
    for (auto& t : load) t.join();
  });
  std::this_thread::sleep_for(300ms);

  Cable cable(address);
  ASSERT_TRUE(cable.pull());
  const auto pulled = Clock::now();
  // Motion calls while the cable is out, each with a speed of its own: the controller must
  // never see one of them (each fails: a wait runs out or the link is found lost first).
  std::set<double> failedSpeeds;
  for (int i = 0; i < 3; ++i) {
    const double speed = 101 + i;
    robot.setDefaultSpeed(speed, ec);
    EXPECT_TRUE(ec.value() == 263 || ec.value() == 256) << ec.value();
    if (ec) failedSpeeds.insert(speed / 1000.0);
    velmora::MoveAbsJCommand command(velmora::JointPosition(std::vector<double>(7, 0.1 * i)), 200, 0);
    command.customInfo = "into-the-pulled-cable";
    std::string id;
    robot.moveAppend(std::vector<velmora::MoveAbsJCommand>{command}, id, ec);
  }
  ASSERT_TRUE(link.waitFor(false, pulled, kLivenessBound + kLoadedMargin)) << "never lost";
  const double lostAfter = secondsBetween(pulled, *link.first(false, pulled));
  EXPECT_LE(lostAfter, std::chrono::duration<double>(kLivenessBound + kLoadedMargin).count());
  std::this_thread::sleep_for(1500ms);  // reconnection attempts meet nothing meanwhile

  const auto plugged = Clock::now();
  ASSERT_TRUE(cable.plugIn());
  ASSERT_TRUE(link.waitFor(true, plugged, 10s)) << "never back";
  // The first request to succeed after the cable came back.
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(outcomesMutex);
        for (const auto& o : outcomes) {
          if (o.code == 0 && o.ended >= plugged) return true;
        }
        return false;
      },
      10s));
  stop = true;
  for (auto& t : load) t.join();
  load.clear();
  Clock::time_point firstSuccess = Clock::time_point::max();
  for (const auto& o : outcomes) {
    if (o.began > pulled && o.ended < plugged) {
      EXPECT_NE(o.code, 0) << "a request through a pulled cable";
    }
    if (o.code == 0 && o.ended >= plugged) firstSuccess = std::min(firstSuccess, o.ended);
    EXPECT_TRUE(o.code == 0 || o.code == 256 || o.code == 263) << o.code;
  }
  EXPECT_LE(secondsBetween(plugged, firstSuccess), std::chrono::duration<double>(kFirstSuccessBound).count())
      << "the link was back " << secondsBetween(plugged, link.first(true, plugged).value_or(Clock::time_point{}))
      << " s after the cable";
  RecordProperty("lost_after_ms", static_cast<int>(lostAfter * 1000));
  RecordProperty("first_success_ms", static_cast<int>(secondsBetween(plugged, firstSuccess) * 1000));

  // The watch is back, and nothing sent into the pulled cable ever arrived.
  EXPECT_TRUE(sim->command().log().waitFor(
      [&](const velmora_sim::Request& r) { return r.key == "safety.event.collision" && r.time >= plugged; }, 5s));
  std::this_thread::sleep_for(500ms);  // anything that was to come late comes right after the link
  for (const auto& r : sim->command().log().withKey("move.default_speed")) {
    EXPECT_EQ(failedSpeeds.count(r.payload.asDouble()), 0u) << "a failed call ran later: " << r.raw;
  }
  for (const auto& r : sim->command().log().all()) {
    EXPECT_EQ(r.raw.find("into-the-pulled-cable"), std::string::npos) << "a command sent into the pulled cable arrived";
  }
}

TEST_F(LinkFaultTest, AControllerRebootedBehindAPulledCableIsFoundAndTheStreamComesBack) {
  if (!inOwnNetNamespace()) return runInOwnNetNamespace();
  startController();
  velmora::OstraMaxRobot robot(address, address);
  LinkEvents link;
  robot.setConnectionHandler(link.handler());
  robot.startReceiveRobotState(1ms, {"q_m"});
  ASSERT_GT(robot.updateRobotState(1s), 0u);

  // The link idles; the cable goes, the controller restarts behind it.
  Cable cable(address);
  ASSERT_TRUE(cable.pull());
  const auto pulled = Clock::now();
  const velmora_sim::ControllerInfo info = sim->info();
  sim.reset();
  startController();
  sim->setInfo(info);
  ASSERT_TRUE(link.waitFor(false, pulled, kLivenessBound + kLoadedMargin)) << "an idle link never lost";
  EXPECT_LE(secondsBetween(pulled, *link.first(false, pulled)),
            std::chrono::duration<double>(kLivenessBound + kLoadedMargin).count());

  const auto plugged = Clock::now();
  ASSERT_TRUE(cable.plugIn());
  std::error_code ec;
  Clock::time_point firstSuccess{};
  ASSERT_TRUE(waitUntil(
      [&] {
        robot.powerState(ec);
        firstSuccess = Clock::now();
        return !ec;
      },
      10s));
  EXPECT_LE(secondsBetween(plugged, firstSuccess), std::chrono::duration<double>(kFirstSuccessBound).count())
      << "the link was back " << secondsBetween(plugged, link.first(true, plugged).value_or(Clock::time_point{}))
      << " s after the cable";

  // The new controller was told the stream again and publishes it: what comes is its.
  ASSERT_TRUE(waitUntil([&] { return sim->state().running(); }, 10s)) << "the new controller was not asked";
  const std::uint64_t sentBefore = sim->state().sentCount();
  ASSERT_TRUE(waitUntil(
      [&] {
        try {
          return robot.updateRobotState(100ms) > 0 && sim->state().sentCount() > sentBefore;
        } catch (const velmora::Exception&) {
          return false;
        }
      },
      10s))
      << "the stream did not come back from the new controller";
  EXPECT_EQ(sim->command().log().count("eci.pub.start"), 1u);
}
