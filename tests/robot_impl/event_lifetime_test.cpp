// Event callbacks and the lifetime of their robot: once the robot is destroyed, or the callback
// replaced or removed, none of the old callback's calls runs or starts, even under a flood of
// notifications from the controller; and a callback that destroys its own robot, or replaces
// its own watcher, does not wait for itself.

#include <gmock/gmock.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "common/case_name.h"
#include "robot_fixture.h"
#include "support/json_match.h"
#include "support/log_capture.h"
#include "velmora_sim/notification_flood.h"

using namespace std::chrono_literals;
using velmora::Event;
using velmora::EventInfo;
using velmora_sim::Form;

namespace {

// The 64 slots take 1,280 calls a second, a quarter of the flood: deliveries pile up waiting for
// a slot even when a loaded machine reads the flood at a fraction of its rate.
constexpr auto kCallbackTime = 50ms;
constexpr int kEventsPerSecond = 5'000;

// What the calls of one callback saw of the moment their robot let it go. Shared with every
// delivery, which on a failure may outlive the test body.
struct Sightings {
  std::atomic<int> running{0};
  std::atomic<int> calls{0};
  std::atomic<bool> letGo{false};  // set once the robot's destructor or setter returned
  std::atomic<int> startedAfter{0};
  std::atomic<int> endedAfter{0};
};

velmora::EventCallback slowCallback(const std::shared_ptr<Sightings>& seen) {
  return [seen](const EventInfo&) {
    if (seen->letGo) ++seen->startedAfter;
    ++seen->running;
    ++seen->calls;
    std::this_thread::sleep_for(kCallbackTime);
    if (seen->letGo) ++seen->endedAfter;
    --seen->running;
  };
}

class EventLifetime : public RobotTest {
 protected:
  // A robot whose logReporter callback is `callback`, its watch seen by the simulator.
  std::unique_ptr<Impl> watching(const velmora::EventCallback& callback) {
    auto impl = connected();
    std::error_code ec;
    impl->setEventWatcher(Event::logReporter, callback, ec);
    EXPECT_FALSE(ec);
    EXPECT_TRUE(command().log().waitFor(
        [](const velmora_sim::Request& r) { return r.form == Form::watch && r.key == "log.user"; }, 10s));
    command().log().setEnabled(false);
    return impl;
  }

  static Json::Value logTopic() { return parseJson(R"({"log.user":5})"); }
};

enum class Way { destroyed, replaced, removed };

struct LetGo {
  const char* name;
  Way way;
};

const LetGo kLetGoes[] = {
    {"robot destroyed", Way::destroyed}, {"callback replaced", Way::replaced}, {"callback removed", Way::removed}};

void PrintTo(const LetGo& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class EventLetGo : public EventLifetime, public ::testing::WithParamInterface<LetGo> {};

TEST_P(EventLetGo, NoCallbackRunsOnceItsRobotLetItGo) {
  const LetGo& c = GetParam();
  auto seen = std::make_shared<Sightings>();
  auto impl = watching(slowCallback(seen));
  auto later = std::make_shared<std::atomic<int>>(0);
  int runningAtReturn = 0;
  {
    velmora_sim::NotificationFlood flood(command(), logTopic(), kEventsPerSecond);
    // 50 calls under way, and more waiting for a slot.
    ASSERT_TRUE(waitUntil(
        [&] { return seen->running.load() >= 50 && velmora::internal::waitingEventDeliveries() >= 100; }, 10s))
        << seen->running.load();
    std::error_code ec;
    switch (c.way) {
      case Way::destroyed:
        impl.reset();
        break;
      case Way::replaced:
        impl->setEventWatcher(
            Event::logReporter, [later](const EventInfo&) { ++*later; }, ec);
        break;
      case Way::removed:
        impl->setEventWatcher(Event::logReporter, velmora::EventCallback(), ec);
        break;
    }
    seen->letGo = true;
    runningAtReturn = seen->running.load();
    // The flood goes on a while: nothing of it may reach the old callback.
    std::this_thread::sleep_for(300ms);
    flood.stop();
  }
  ASSERT_TRUE(waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 10s));
  std::printf("%s: %d calls, %d running at the return, %d ended after it, %d started after it, %d to the new one\n",
              c.name, seen->calls.load(), runningAtReturn, seen->endedAfter.load(), seen->startedAfter.load(),
              later->load());
  EXPECT_EQ(runningAtReturn, 0);
  EXPECT_EQ(seen->endedAfter.load(), 0);
  EXPECT_EQ(seen->startedAfter.load(), 0);
  if (c.way == Way::replaced) {
    EXPECT_GT(later->load(), 0);
  }
  impl.reset();
  command().log().setEnabled(true);
}

INSTANTIATE_TEST_SUITE_P(Ways, EventLetGo, ::testing::ValuesIn(kLetGoes),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

enum class WayOfItself { destroysRobot, replacesItself, removesItself };

struct LetGoOfItself {
  const char* name;
  WayOfItself way;
};

const LetGoOfItself kLetGoesOfItself[] = {{"destroys its robot", WayOfItself::destroysRobot},
                                          {"replaces its own watcher", WayOfItself::replacesItself},
                                          {"removes its own watcher", WayOfItself::removesItself}};

void PrintTo(const LetGoOfItself& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class EventLetGoOfItself : public EventLifetime, public ::testing::WithParamInterface<LetGoOfItself> {};

TEST_P(EventLetGoOfItself, WithoutWaitingForItself) {
  const LetGoOfItself& c = GetParam();
  auto seen = std::make_shared<Sightings>();
  auto later = std::make_shared<std::atomic<int>>(0);
  // The robot is handed to the callback that lets go of it: the first call to claim it. No
  // lock is held while it lets go, since the other calls under way are waited for.
  struct Shared {
    std::atomic<bool> claimed{false};
    std::unique_ptr<Impl> impl;
    std::promise<std::chrono::steady_clock::duration> took;
  };
  auto shared = std::make_shared<Shared>();
  const auto slow = slowCallback(seen);
  const WayOfItself way = c.way;
  auto callback = [way, seen, later, shared, slow](const EventInfo& info) {
    slow(info);
    if (shared->claimed.exchange(true)) return;
    const auto start = std::chrono::steady_clock::now();
    if (way == WayOfItself::destroysRobot) {
      auto mine = std::move(shared->impl);
      mine.reset();
    } else {
      velmora::EventCallback next;
      if (way == WayOfItself::replacesItself) next = [later](const EventInfo&) { ++*later; };
      std::error_code ec;
      shared->impl->setEventWatcher(Event::logReporter, next, ec);
    }
    seen->letGo = true;
    shared->took.set_value(std::chrono::steady_clock::now() - start);
  };
  auto took = shared->took.get_future();
  shared->impl = watching(callback);
  Impl* robot = shared->impl.get();
  {
    velmora_sim::NotificationFlood flood(command(), logTopic(), kEventsPerSecond);
    ASSERT_EQ(took.wait_for(20s), std::future_status::ready) << "deadlock";
    const auto elapsed = took.get();
    // Its own call is not waited for: only the other calls under way, each 50 ms; waiting for
    // itself would take the whole callback wait.
    EXPECT_LT(elapsed, velmora::internal::kEventCallbackWait / 2);
    std::this_thread::sleep_for(300ms);
    flood.stop();
  }
  ASSERT_TRUE(waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 10s));
  EXPECT_EQ(seen->startedAfter.load(), 0);
  EXPECT_EQ(seen->endedAfter.load(), 0);
  if (c.way == WayOfItself::replacesItself) {
    EXPECT_GT(later->load(), 0);
  }
  std::unique_ptr<Impl> left = std::move(shared->impl);
  EXPECT_EQ(left == nullptr, c.way == WayOfItself::destroysRobot);
  EXPECT_TRUE(left == nullptr || left.get() == robot);
  left.reset();
  command().log().setEnabled(true);
}

INSTANTIATE_TEST_SUITE_P(Ways, EventLetGoOfItself, ::testing::ValuesIn(kLetGoesOfItself),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// After a burst the warning counts every drop: what came after its line is said once its second
// has passed, with no new drop to bring it out.
TEST(EventDrops, EveryDropOfABurstIsCounted) {
  using velmora::internal::kMaxEventDeliveries;
  using velmora::internal::kMaxWaitingEventDeliveries;
  constexpr int kDropped = 412;
  const std::string head = "event callback dropped: too many callbacks waiting (";
  LogCapture captured;
  Impl impl;
  // Holds the callbacks until opened; opened on every way out of the test.
  struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void set(bool value) {
      {
        std::lock_guard<std::mutex> lock(mutex);
        open = value;
      }
      changed.notify_all();
    }
  };
  auto gate = std::make_shared<Gate>();
  struct Opener {
    std::shared_ptr<Gate> gate;
    ~Opener() { gate->set(true); }
  } opener{gate};
  auto started = std::make_shared<std::atomic<int>>(0);
  std::error_code ec;
  impl.setEventWatcher(
      Event::logReporter,
      [gate, started](const EventInfo&) {
        ++*started;
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->changed.wait(lock, [&] { return gate->open; });
      },
      ec);
  auto notify = [&](int n) {
    for (int i = 0; i < n; ++i) impl.onNotification(parseJson(R"({"id":1,"n":{"log.user":3}})"));
  };
  // Every slot taken first: a delivery thread that starts late leaves its delivery in the
  // waiting queue meanwhile, where it would count against the queue's room. Then `dropped`
  // beyond the queue's room.
  auto burst = [&](int dropped) {
    gate->set(false);
    started->store(0);
    notify(kMaxEventDeliveries);
    const bool allStarted = waitUntil([&] { return started->load() == kMaxEventDeliveries; }, 10s);
    if (allStarted) notify(static_cast<int>(kMaxWaitingEventDeliveries) + dropped);
    gate->set(true);
    return allStarted;
  };
  // Drops an earlier test of this process left unsaid go out with the line a drop of this
  // one's brings; only the lines after it count.
  ASSERT_TRUE(burst(1));
  ASSERT_TRUE(waitUntil([&] { return captured.contains(head); }, 10s)) << captured.text();
  ASSERT_TRUE(waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 10s));
  const std::size_t from = captured.text().size();

  ASSERT_TRUE(burst(kDropped)) << started->load();
  // Sums N over every "(N dropped since last said)" the warning printed.
  auto counted = [&] {
    const std::string text = captured.text();
    int sum = 0;
    for (std::size_t at = text.find(head, from); at != std::string::npos; at = text.find(head, at + 1))
      sum += std::atoi(text.c_str() + at + head.size());
    return sum;
  };
  EXPECT_TRUE(waitUntil([&] { return counted() == kDropped; }, 10s)) << counted() << "\n" << captured.text();
  ASSERT_TRUE(waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 10s));
}
