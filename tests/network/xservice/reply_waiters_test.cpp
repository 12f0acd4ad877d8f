/*
 * Tests ReplyWaiters, where a Ticket registers a request id in the table for its own lifetime, and
 * deliver, deliverText and failAll hand each waiter a reply or an error. Ticket::wait returns code
 * 0 with the reply, the code passed to failAll (256 here), or 263 when nothing came by its
 * deadline. startWaiters puts tickets in the table from many threads before anything is delivered,
 * and the cases cover lost links, replies refused for lack of a waiter, burst delivery with
 * waiters that give up early, text replies that are parsed or dropped, and the spin-permit explore
 * rhythm.
 */
#include <gmock/gmock.h>

#include <velmora/error.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "common/case_name.h"
#include "common/wait_policy.h"
#include "network/xservice/reply_waiters.h"

using velmora::internal::makeErrorCode;
using velmora::internal::ReplyWaiters;
using velmora::internal::SpinPermit;
using namespace std::chrono_literals;

namespace {

// Only the "c" form with value k; no id, because deliver takes the id separately.
Json::Value reply(int value) {
  Json::Value v;
  v["c"]["k"] = value;
  return v;
}

// Starts `n` threads, the i-th waiting with `wait` on the ticket of id i; returns once every
// ticket is in the table, so nothing delivered afterwards can miss its waiter.
std::vector<std::thread> startWaiters(ReplyWaiters& waiters, int n,
                                      const std::function<void(int, ReplyWaiters::Ticket&)>& wait) {
  // Incremented after the ticket is built, so once ready reaches n every id is registered. The
  // threads hold waiters and ready by reference, so they must be joined while both still exist.
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&waiters, &ready, wait, i] {
      ReplyWaiters::Ticket ticket(waiters, static_cast<std::uint64_t>(i));
      ++ready;
      wait(i, ticket);
    });
  }
  while (ready < n) std::this_thread::yield();
  return threads;
}

struct OutcomeCase {
  const char* name;
  bool deliver;
  bool fail;
  int expected;
};

// Expected codes: 0 for a reply, 256 from failAll and 263 at the deadline. A reply delivered
// before failAll is still the one returned.
const OutcomeCase kOutcomeCases[] = {
    {"reply", true, false, 0},
    {"lost link", false, true, 256},
    {"reply that came before the loss wins", true, true, 0},
    {"nothing until the deadline", false, false, 263},
};

void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class ReplyWaiterOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ReplyWaiterOutcomes, EachReachesItsOwnWaiter) {
  const OutcomeCase& c = GetParam();
  ReplyWaiters waiters;
  // Ticket 8 never gets a reply, so it shows that the outcome reached only its own waiter.
  ReplyWaiters::Ticket ticket(waiters, 7);
  ReplyWaiters::Ticket other(waiters, 8);
  Json::Value message = reply(5);
  if (c.deliver) {
    EXPECT_TRUE(waiters.deliver(7, message)) << c.name;
  }
  if (c.fail) waiters.failAll(makeErrorCode(256));
  Json::Value got;
  EXPECT_EQ(ticket.wait(got, std::chrono::steady_clock::now() + 20ms), makeErrorCode(c.expected)) << c.name;
  if (c.expected == 0) {
    EXPECT_EQ(got["c"]["k"].asInt(), 5) << c.name;
  }
  Json::Value untouched;
  // A deadline of now gives 263 at once, unless failAll has already set 256.
  EXPECT_EQ(other.wait(untouched, std::chrono::steady_clock::now()), makeErrorCode(c.fail ? 256 : 263)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(ReplyWaiters, ReplyWaiterOutcomes, ::testing::ValuesIn(kOutcomeCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

TEST(ReplyWaiters, RepliesNobodyWaitsForAreRefusedAndTheTableEmpties) {
  ReplyWaiters waiters;
  Json::Value message = reply(1);
  // Without a ticket, deliver refuses the reply and leaves the message unchanged.
  EXPECT_FALSE(waiters.deliver(3, message));
  EXPECT_EQ(message["c"]["k"].asInt(), 1);
  {
    ReplyWaiters::Ticket ticket(waiters, 3);
    EXPECT_EQ(waiters.size(), 1u);
  }
  // Destroying the ticket removes its entry.
  EXPECT_EQ(waiters.size(), 0u);
  EXPECT_FALSE(waiters.deliver(3, message)) << "a late reply is dropped";
}

TEST(ReplyWaiters, ALostLinkWakesEveryWaiterAtOnce) {
  ReplyWaiters waiters;
  constexpr int kWaiters = 16;
  std::atomic<int> woken{0};
  // Sixteen waiters with 60 s deadlines, all woken by one failAll.
  std::vector<std::thread> threads = startWaiters(waiters, kWaiters, [&](int, ReplyWaiters::Ticket& ticket) {
    Json::Value got;
    if (ticket.wait(got, std::chrono::steady_clock::now() + 60s) == makeErrorCode(256)) ++woken;
  });
  const auto failed = std::chrono::steady_clock::now();
  waiters.failAll(makeErrorCode(256));
  for (auto& t : threads) t.join();
  EXPECT_EQ(woken, kWaiters);
  // Woken by the loss, not at their 60 s wait (how soon is a latency a busy machine stretches).
  EXPECT_LT(std::chrono::steady_clock::now() - failed, 20s);
}

TEST(ReplyWaiters, ABurstOfRepliesWakesEverySleeperEvenWhenSomeGiveUpMeanwhile) {
  // Replies handed to sleeping requests in a burst are woken through one another; waiters that
  // give up while queued for their wake-up must not stall the others.
  constexpr int kWaiters = 64;
  for (int round = 0; round < 20; ++round) {
    ReplyWaiters waiters;
    std::vector<std::error_code> codes(kWaiters);
    std::vector<int> values(kWaiters, -1);
    std::vector<std::thread> threads = startWaiters(waiters, kWaiters, [&](int i, ReplyWaiters::Ticket& ticket) {
      Json::Value got;
      // Every eighth gives up almost at once, possibly while queued to be woken.
      const auto wait = i % 8 == 0 ? std::chrono::milliseconds(round % 3) : std::chrono::milliseconds(60000);
      codes[i] = ticket.wait(got, std::chrono::steady_clock::now() + wait);
      if (!codes[i]) values[i] = got["c"]["k"].asInt();
    });
    // Sleeps 0 to 3 ms, so in some rounds the replies arrive before the waiters sleep and in
    // others after.
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
    const auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < kWaiters; ++i) {
      waiters.deliverText(static_cast<std::uint64_t>(i),
                          "{\"c\":{\"k\":" + std::to_string(i) + "},\"id\":" + std::to_string(i) + "}");
    }
    for (auto& t : threads) t.join();
    EXPECT_LT(std::chrono::steady_clock::now() - began, 20s) << round << ": nobody stalled until their 60 s wait";
    for (int i = 0; i < kWaiters; ++i) {
      // Only the early quitters may end with 263; every other waiter must get its own value.
      if (i % 8 == 0 && codes[i] == makeErrorCode(263)) continue;
      EXPECT_EQ(codes[i], makeErrorCode(0)) << round << " " << i;
      EXPECT_EQ(values[i], i) << round << " " << i;
    }
    // The table is empty once every thread's ticket has gone.
    EXPECT_EQ(waiters.size(), 0u);
  }
}

namespace {

struct TextCase {
  const char* name;
  const char* text;
  bool fail;
  int expected;
};

const TextCase kTextCases[] = {
    {"a reply", R"({"c":{"k":5},"id":7})", false, 0},
    {"a reply before the loss wins", R"({"c":{"k":5},"id":7})", true, 0},
    {"not JSON is dropped", R"({"c":{"k":5},"id":7)", false, 263},
    {"not JSON, then the loss", R"({"c":{"k":tru},"id":7})", true, 256},
    {"another request's id", R"({"c":{"k":5},"id":8})", false, 263},
    {"a notification is no reply", R"({"id":7,"n":{"t":1}})", false, 263},
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class ReplyWaiterTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReplyWaiterTexts, AReplyHandedOverAsTextIsParsedByItsWaiterAndDroppedWhenItIsNone) {
  const TextCase& c = GetParam();
  ReplyWaiters waiters;
  std::string dropped;
  // Records the reason for any dropped text.
  waiters.setDropNote([&](const char* why, std::size_t) { dropped = why; });
  ReplyWaiters::Ticket ticket(waiters, 7);
  // deliverText accepts any text for a registered id; the waiter parses it and drops it if it is
  // not its reply.
  EXPECT_TRUE(waiters.deliverText(7, c.text)) << c.name;
  if (c.fail) waiters.failAll(makeErrorCode(256));
  Json::Value got;
  EXPECT_EQ(ticket.wait(got, std::chrono::steady_clock::now() + 20ms), makeErrorCode(c.expected)) << c.name;
  if (c.expected == 0) {
    EXPECT_EQ(got["c"]["k"].asInt(), 5) << c.name;
    EXPECT_TRUE(dropped.empty()) << c.name;
  } else {
    // Every case that yields no reply leaves a drop note.
    EXPECT_FALSE(dropped.empty()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(ReplyWaiters, ReplyWaiterTexts, ::testing::ValuesIn(kTextCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

TEST(ReplyWaiters, ASlowLinkWatchesInShortRunsAndAFastOneNeedsNone) {
  ReplyWaiters waiters;
  int exploring = 0, longestRun = 0, run = 0;
  // At 1 ms per reply, exploring comes in runs: across 4*kExploreEvery calls there are exactly
  // 4*kExploreRun due, and no run is longer than kExploreRun.
  for (unsigned i = 0; i < 4 * SpinPermit::kExploreEvery; ++i) {
    const bool due = waiters.exploreDue(1ms);
    exploring += due ? 1 : 0;
    run = due ? run + 1 : 0;
    longestRun = std::max(longestRun, run);
    // At 20 us, exploring is never due.
    EXPECT_FALSE(waiters.exploreDue(20us));
  }
  EXPECT_EQ(exploring, static_cast<int>(4 * SpinPermit::kExploreRun));
  EXPECT_EQ(longestRun, static_cast<int>(SpinPermit::kExploreRun));
}
