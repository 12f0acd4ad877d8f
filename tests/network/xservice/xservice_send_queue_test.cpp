// A controller that keeps the connection open but stops reading: what the link holds unsent
// stays bounded, a request that does not fit fails at once, and a request that gave up never
// reaches the controller later (taken back before any of its bytes left, else its connection
// ended).

#include <gmock/gmock.h>
#include <json/reader.h>
#include <malloc.h>

#include <velmora/error.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "network/xservice/xservice.h"
#include "support/loopback.h"
#include "support/process_stats.h"
#include "support/stalled_peer.h"
#include "support/xservice_probe.h"

using velmora::internal::makeErrorCode;
using velmora::internal::XService;
using velmora::internal::XServiceProbe;
using namespace std::chrono_literals;

namespace {

class SendQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(peer.port(), 0);
    link.connect(address, peer.port());
    std::error_code ec;
    link.start(ec);
    ASSERT_FALSE(ec);
    ASSERT_TRUE(peer.waitConnected(10s));
  }
  void TearDown() override { link.stop(); }

  std::error_code command(const std::string& key, const Json::Value& value, std::chrono::milliseconds timeout) {
    Json::Value result;
    std::error_code ec;
    link.sendCommand(key, value, result, ec, timeout);
    return ec;
  }

  // The command keys of what the controller received; every message must be whole JSON.
  std::vector<std::string> receivedKeys() {
    std::vector<std::string> keys;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (const auto& m : peer.messages()) {
      Json::Value value;
      EXPECT_TRUE(reader->parse(m.data(), m.data() + m.size(), &value, nullptr)) << "torn: " << m.substr(0, 60);
      if (value["c"].isObject() && !value["c"].empty()) keys.push_back(value["c"].getMemberNames().front());
    }
    return keys;
  }

  const std::string address = testLoopbackAddress();
  StalledPeer peer{address};
  XService link;
  const Json::Value large{std::string(1'000'000, 'x')};  // about 1 MB of request text
};

}  // namespace

TEST_F(SendQueueTest, WhatDoesNotFitFailsAtOnceAndWhatGaveUpUnsentNeverArrives) {
  std::map<std::string, std::error_code> codes;
  std::mutex codesMutex;
  std::vector<std::thread> waiting;
  // On any way out the controller reads again, so every waiting request ends.
  const std::shared_ptr<void> joinAll(nullptr, [&](void*) {
    peer.resume();
    for (auto& t : waiting) {
      if (t.joinable()) t.join();
    }
  });
  auto send = [&](const std::string& key) {
    waiting.emplace_back([&, key] {
      const std::error_code ec = command(key, large, 30s);
      std::lock_guard<std::mutex> lock(codesMutex);
      codes[key] = ec;
    });
  };
  // Requests that need no answer fill the socket (which takes a few MB on loopback) until one is
  // left partly written; three that wait then fill the link's bound.
  std::vector<std::string> expected;
  while (XServiceProbe::client(link).unsentBytes() == 0) {
    ASSERT_LT(expected.size(), 20u) << "the socket never filled";
    expected.push_back("pre." + std::to_string(expected.size()));
    std::error_code ec;
    link.sendCommandAsync(expected.back(), large, nullptr, ec);
    ASSERT_FALSE(ec);
  }
  const std::size_t requestBytes = large.asString().size() + 40;  // the text around it included
  for (int i = 0; XServiceProbe::client(link).unsentBytes() + requestBytes <= XService::kMaxUnsentBytes; ++i) {
    const std::size_t before = XServiceProbe::client(link).unsentBytes();
    expected.push_back("fill." + std::to_string(i));
    send(expected.back());
    ASSERT_TRUE(waitUntil([&] { return XServiceProbe::client(link).unsentBytes() > before; }, 10s)) << i;
  }
  const std::size_t held = XServiceProbe::client(link).unsentBytes();
  EXPECT_LE(held, XService::kMaxUnsentBytes);

  const auto began = std::chrono::steady_clock::now();
  // A little larger than the others, so it certainly does not fit. The link is up: the code
  // says the request could not go out in time, not that the link was lost.
  EXPECT_EQ(command("refused", Json::Value(std::string(1'000'100, 'x')), 30s), makeErrorCode(263));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "refused at once, not after its 30 s wait";
  EXPECT_TRUE(link.isConnected());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(command("late." + std::to_string(i), Json::Value(i), 50ms), makeErrorCode(263));
  EXPECT_EQ(XServiceProbe::client(link).unsentBytes(), held) << "nothing kept of the refused and the late requests";

  peer.resume();
  for (auto& t : waiting) t.join();
  for (const auto& [key, ec] : codes) EXPECT_EQ(ec, makeErrorCode(0)) << key;
  EXPECT_EQ(command("after", Json::Value(1), 10s), makeErrorCode(0));
  // Anything wrongly sent would come before the last request's answer.
  EXPECT_EQ(command("last", Json::Value(1), 10s), makeErrorCode(0));
  ASSERT_TRUE(peer.waitForMessages(expected.size() + 2, 10s));
  expected.push_back("after");
  expected.push_back("last");
  EXPECT_EQ(receivedKeys(), expected);
}

TEST_F(SendQueueTest, SixteenThreadsOfLargeRequestsToAStalledControllerKeepMemoryBounded) {
  // glibc raises its mmap threshold after a large block is freed, so later megabyte requests are
  // carved from each thread's arena and stay resident after they end: the resident size would
  // grow with the arenas the threads touch, not with what the link holds. A fixed threshold
  // gives every large block back when it is freed.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  constexpr int kThreads = 16;
  std::atomic<bool> stop{false};
  std::atomic<int> timedOut{0}, refused{0}, lost{0}, other{0};
  std::atomic<long> rssAfterWarmUp{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!stop) {
        // Giving up is 263: a refusal at once, a time-out after the request's wait. A request that
        // times out with its bytes stuck in the socket ends the connection (they must never reach
        // the controller later), so the others then end with 256 until the link is back.
        const auto began = std::chrono::steady_clock::now();
        const std::error_code ec = command("big." + std::to_string(t), large, 2s);
        if (ec == makeErrorCode(256)) {
          ++lost;
          std::this_thread::sleep_for(20ms);
        } else if (ec != makeErrorCode(263)) {
          ++other;
        } else if (std::chrono::steady_clock::now() - began < 1s) {
          ++refused;
        } else {
          ++timedOut;
        }
      }
    });
  }
  std::this_thread::sleep_for(1s);
  rssAfterWarmUp = residentKiB();
  std::size_t mostHeld = 0;
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < end) {
    mostHeld = std::max(mostHeld, XServiceProbe::client(link).unsentBytes());
    std::this_thread::sleep_for(10ms);
  }
  const long growth = residentKiB() - rssAfterWarmUp;
  // Under a sanitizer on a busy machine a request takes long to build, so few may be queued at
  // once within the window above; both ways of giving up must still come, within a bound.
  waitUntil([&] { return timedOut > 0 && refused > 0; }, 30s);
  stop = true;
  for (auto& t : threads) t.join();
  RecordProperty("rss_growth_kib", static_cast<int>(growth));
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (A sanitizer's allocator keeps freed blocks aside for a while: its resident size says
  // nothing about what the link holds.)
  EXPECT_LT(growth, 8 * 1024) << "KiB over 3 s of stall";
#endif
  EXPECT_LE(mostHeld, XService::kMaxUnsentBytes + 1'000'100) << "the bound, plus the partly written one";
  EXPECT_GT(timedOut, 0);
  EXPECT_GT(refused, 0);
  EXPECT_GT(lost, 0) << "a time-out with bytes in the socket ends the connection";
  EXPECT_EQ(other, 0);

  // Of the hundreds that gave up, none arrives: every connection they went on was ended.
  peer.resume();
  std::error_code after;
  ASSERT_TRUE(waitUntil([&] { return !(after = command("after", Json::Value(1), 2s)); }, 20s)) << after.message();
  const auto keys = receivedKeys();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(keys.back(), "after");
  EXPECT_LT(keys.size(), 10u) << "of " << timedOut + refused << " requests";
}
