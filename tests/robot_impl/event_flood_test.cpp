// A controller flooding watched events while the program's callback is slow: replies must keep
// flowing and memory must stay bounded, with the overflow dropped and said in the log. What the
// replies' latency is under the flood, quiet and beside a busy load, bench_event_flood measures.

#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "robot_fixture.h"
#include "support/json_match.h"
#include "support/log_capture.h"
#include "velmora_sim/notification_flood.h"

using namespace std::chrono_literals;
using velmora::Event;
using velmora_sim::Form;

namespace {

constexpr int kEventsPerSecond = 17'000;
// The flood's size and the replies taken meanwhile, counted rather than timed: a loaded machine
// takes longer to send and to answer them, and the test waits for it.
constexpr std::uint64_t kFloodEvents = 10'000;
constexpr std::size_t kReplies = 100;
// Slower than the events come in, with enough turnover that a thread start per event would
// starve the link: 64 slots take about 12,800 a second.
constexpr auto kSlowCallback = 5ms;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented builds are many times slower and keep freed or shadow memory: there the flood
// shows what it does to the code paths, not the memory it holds or whether the simulator got
// far enough ahead to overflow the queue.
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif

struct Replies {
  std::size_t answered = 0;
  int failures = 0;
};

// Requests one after the other until `done` holds or `bound` passes.
template <typename Done>
void request(velmora::internal::XService& link, Replies& replies, const Done& done, std::chrono::seconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  while (!done() && std::chrono::steady_clock::now() < end) {
    Json::Value reply;
    std::error_code ec;
    link.getValue("sys.info", Json::Value(), reply, ec);
    if (ec) {
      ++replies.failures;
    } else {
      ++replies.answered;
    }
  }
}

}  // namespace

TEST_F(RobotTest, RepliesKeepFlowingUnderAnEventFloodWithASlowCallback) {
  LogCapture captured;
  // Deliveries already queued may run after the robot is gone: what they use lives as long.
  struct Callbacks {
    std::atomic<int> calls{0};
    std::atomic<bool> hold{false};
    std::promise<void> release;
    std::shared_future<void> released{release.get_future().share()};
  };
  auto callbacks = std::make_shared<Callbacks>();
  auto impl = connected();
  std::error_code ec;
  impl->setEventWatcher(
      Event::safety,
      [callbacks](const velmora::EventInfo&) {
        ++callbacks->calls;
        if (callbacks->hold) {
          callbacks->released.wait();
        } else {
          std::this_thread::sleep_for(kSlowCallback);
        }
      },
      ec);
  ASSERT_TRUE(command().log().waitFor(
      [](const velmora_sim::Request& r) { return r.form == Form::watch && r.key == "safety.event.collision"; }, 10s));
  // The requests of the test would otherwise fill the simulator's record.
  command().log().setEnabled(false);

  const long residentBefore = residentKiB();
  std::atomic<long> residentPeak{residentBefore};
  Replies replies;
  bool dropSaid = false;
  {
    velmora_sim::NotificationFlood flood(command(), parseJson(R"({"safety.event.collision":true})"), kEventsPerSecond);
    std::atomic<bool> sampling{true};
    std::thread sampler([&] {
      while (sampling) {
        residentPeak = std::max(residentPeak.load(), residentKiB());
        std::this_thread::sleep_for(50ms);
      }
    });
    // The callbacks turning over as fast as they can, slower than the flood comes.
    request(
        *impl->service, replies, [&] { return flood.sent() >= kFloodEvents && replies.answered >= kReplies; }, 60s);
    // Then held, so the queue overflows however slowly the machine lets the flood come.
    callbacks->hold = true;
    request(
        *impl->service, replies, [&] { return captured.contains("event callback dropped"); }, 30s);
    dropSaid = captured.contains("event callback dropped");
    callbacks->release.set_value();
    sampling = false;
    sampler.join();
    flood.stop();
    std::printf("flood: %llu events sent, %d callbacks, %zu requests answered, resident growth %ld KiB\n",
                static_cast<unsigned long long>(flood.sent()), callbacks->calls.load(), replies.answered,
                residentPeak.load() - residentBefore);
    EXPECT_GE(flood.sent(), kFloodEvents);
  }
  EXPECT_GE(replies.answered, kReplies);
  if (kMeasured) {
    EXPECT_EQ(replies.failures, 0);
    EXPECT_LT(residentPeak.load() - residentBefore, 16 * 1024);
    EXPECT_TRUE(dropSaid) << captured.text();
  } else {
    // An instrumented build on a busy machine may miss a wait now and then; most still answer.
    EXPECT_LT(static_cast<std::size_t>(replies.failures), replies.answered);
  }
}
