// One thread of the process gives parked links their reading back once their callers stop: with
// many links parked at once, some requesting over many ticks, and links ending while parked.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "network/xservice/link_fixture.h"
#include "support/xservice_probe.h"

using velmora::internal::XService;
using velmora::internal::XServiceProbe;
using namespace std::chrono_literals;

using XServiceParkedLinksTest = LinkTest;

TEST_F(XServiceParkedLinksTest, EveryParkedLinkTakesItsReadingUpAgainWhenRequestsStop) {
  command().log().setEnabled(false);
  constexpr std::size_t kLinks = 8;
  std::vector<std::unique_ptr<XService>> links;
  std::vector<std::unique_ptr<Recorder>> notes;
  for (std::size_t i = 0; i < kLinks; ++i) {
    links.push_back(std::make_unique<XService>());
    notes.push_back(std::make_unique<Recorder>());
    links.back()->setNotificationCallback(std::ref(*notes.back()));
    start(*links.back(), i + 2);
  }
  Json::Value topics;
  topics["safety.event.collision"]["x"] = 1;
  Json::Value value;
  std::error_code ec;
  // A link looked at less than half a tick after its last request began is still parked by it;
  // a busy machine holds some looks up longer, which prove nothing. Rounds go on until enough
  // quick looks were had.
  constexpr auto kQuick = 400us;
  std::atomic<int> quickLooks{0};
  std::atomic<int> parkedAfterLast{0};
  constexpr int kRounds = 5;
  constexpr int kLooks = static_cast<int>(kLinks) * kRounds / 2;
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (int round = 0; round < kRounds || (quickLooks < kLooks && std::chrono::steady_clock::now() < until); ++round) {
    // Links that end while parked, among those the ticker looks at.
    for (int i = 0; i < 4; ++i) {
      XService brief;
      start(brief, kLinks + 2);
      brief.getValue("sys.state", value, ec);
      ASSERT_FALSE(ec);
    }
    ASSERT_TRUE(command().waitForOpenConnections(kLinks + 1, 10s));
    // Half the links keep requesting over many ticks (the ticker looks at them again and again),
    // the other half stop after one request.
    std::vector<std::thread> busy;
    std::atomic<int> failures{0};
    for (std::size_t i = 0; i < kLinks; ++i) {
      busy.emplace_back([&, i] {
        const auto until = std::chrono::steady_clock::now() + (i % 2 == 0 ? 20ms : 0ms);
        std::chrono::steady_clock::time_point began;
        do {
          Json::Value reply;
          std::error_code failed;
          began = std::chrono::steady_clock::now();
          links[i]->getValue("sys.state", reply, failed);
          if (failed) ++failures;
        } while (std::chrono::steady_clock::now() < until);
        // Left parked by its last request, only the ticker can give this link its reading back.
        const bool parked = XServiceProbe::client(*links[i]).readParked();
        if (std::chrono::steady_clock::now() - began >= kQuick) return;
        ++quickLooks;
        if (parked) ++parkedAfterLast;
      });
    }
    for (auto& thread : busy) thread.join();
    ASSERT_EQ(failures, 0);
    ASSERT_EQ(command().notify(topics), static_cast<int>(kLinks) + 1);
    // Nobody requests any more: each link's I/O thread must read its message by itself, or it
    // would wait for a request that never comes.
    for (std::size_t i = 0; i < kLinks; ++i) {
      ASSERT_TRUE(notes[i]->waitFor(static_cast<std::size_t>(round) + 1, 10s)) << "link " << i << ", round " << round;
    }
  }
  ASSERT_GE(quickLooks, kLooks) << "no machine holds every look up for a minute";
  EXPECT_EQ(parkedAfterLast, quickLooks) << "a link looked at quickly was no longer parked";
  for (auto& one : links) one->stop();
}
