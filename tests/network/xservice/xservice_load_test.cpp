/*
 * Load and lost-link tests for the link. In the first test, 64 threads share one link and the
 * controller echoes each payload. Each thread checks that it gets back exactly what it sent, that
 * nothing stays pending and that only one connection was accepted. In the parameterised test, 64
 * requests wait unanswered, then one request makes the controller close or reset the connection.
 * Every waiter and the cutting request must then fail with code 256 within 20 seconds.
 */
#include <gmock/gmock.h>

#include <velmora/error.h>

#include <atomic>
#include <thread>

#include "common/case_name.h"
#include "network/xservice/link_fixture.h"
#include "support/process_stats.h"

using velmora::internal::makeErrorCode;
using velmora_sim::Behaviour;
using velmora_sim::Exchange;
using velmora_sim::Form;
using namespace std::chrono_literals;

using XServiceLoadTest = LinkTest;

TEST_F(XServiceLoadTest, SixtyFourThreadsOfAThousandRequestsEachGetTheirOwnReplies) {
  constexpr int kThreads = 64;
  constexpr int kRequests = 1000;
  command().log().setEnabled(false);
  // The payload comes back; every 97th reply is held back, so replies overtake each other.
  command().setDefault(Form::command, [](Exchange& x) {
    x.reply(x.request().payload);
    // For i from 0 to 999 the held replies are 0, 97, …, 970, which is 11 per thread.
    if (x.request().payload["i"].asInt() % 97 == 0) x.delay(1ms);
  });
  std::atomic<int> failures{0};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // The payload carries the thread's own t, so a reply handed to the wrong thread counts as a
      // mismatch rather than passing.
      const std::string key = "load." + std::to_string(t);
      Json::Value payload;
      payload["t"] = t;
      for (int i = 0; i < kRequests; ++i) {
        payload["i"] = i;
        Json::Value result;
        std::error_code ec;
        link.sendCommand(key, payload, result, ec, 30s);
        if (ec) {
          ++failures;
        } else if (result != payload) {
          ++mismatches;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(link.pendingRequests(), 0u);
  // A single accept means all 64,000 requests went over one connection.
  EXPECT_EQ(command().acceptCount(), 1);
}

namespace {

struct CutCase {
  const char* how;
  Behaviour cut;
};

const CutCase kCutCases[] = {{"orderly close", Behaviour::drop()}, {"reset", Behaviour::reset()}};

void PrintTo(const CutCase& c, std::ostream* out) { *out << velmora_test::caseName(c.how); }

class XServiceLostLink : public XServiceLoadTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(XServiceLostLink, WakesEveryWaitingRequestAtOnceWith256) {
  const CutCase& c = GetParam();
  // One of the waiting requests reads the socket, a few spin, the rest sleep: the end of the
  // link must reach all of them, whichever way the controller ends it.
  constexpr int kWaiters = 64;
  if (!link.isConnected()) {
    std::error_code ec;
    link.start(ec);
    ASSERT_FALSE(ec) << c.how;
  }
  command().log().clear();
  // Each of the 64 "hold" requests gets no reply, so all stay waiting until the cut.
  command().script("hold", Behaviour::silent().times(kWaiters));
  command().script("cut", c.cut.times(1));
  std::atomic<int> lost{0};
  std::atomic<long long> lastNs{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kWaiters; ++i) {
    threads.emplace_back([&] {
      Json::Value result;
      std::error_code ec;
      link.sendCommand("hold", Json::Value(), result, ec, 60s);
      if (ec == makeErrorCode(256)) ++lost;
      const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
      long long seen = lastNs;
      // This keeps the latest wake-up time. The loop stores now only while it is larger, and a
      // failed compare_exchange_weak reloads seen.
      while (now > seen && !lastNs.compare_exchange_weak(seen, now)) {
      }
    });
  }
  // The cut is sent only after the controller has logged every hold, so no waiter can start after
  // the link ends.
  ASSERT_TRUE(waitUntil([&] { return command().log().count("hold") == kWaiters; }, 30s)) << c.how;
  const auto cutAt = std::chrono::steady_clock::now();
  Json::Value result;
  std::error_code ec;
  link.sendCommand("cut", Json::Value(), result, ec, 60s);
  EXPECT_EQ(ec, makeErrorCode(256)) << c.how;
  for (auto& t : threads) t.join();
  EXPECT_EQ(lost, kWaiters) << c.how;
  const auto spread = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(lastNs.load())) - cutAt;
  // Far below any request's wait: nobody waited out its time (how soon they all woke is a
  // latency, which a busy machine stretches).
  EXPECT_LT(spread, 20s) << c.how;
  EXPECT_EQ(link.pendingRequests(), 0u) << c.how;
}

INSTANTIATE_TEST_SUITE_P(Cuts, XServiceLostLink, ::testing::ValuesIn(kCutCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.how); });

}  // namespace
