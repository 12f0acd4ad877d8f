/*
 * Times spinWhile against a flag that a second thread may drop, checking that the wait ends once
 * the predicate turns false and, if it never does, once its limit runs out.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "common/case_name.h"
#include "common/cpu_relax.h"

using namespace velmora::internal;
using Clock = std::chrono::steady_clock;

namespace {

struct Case {
  const char* name;
  std::chrono::microseconds dropAfter;  // negative: never
  std::chrono::microseconds limit;
  std::chrono::microseconds atLeast, atMost;
};

void PrintTo(const Case& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class SpinWhile : public ::testing::TestWithParam<Case> {};

// The watch ends when the flag drops, and never later than its limit however long it stays up.
TEST_P(SpinWhile, EndsWhenTheFlagDropsOrAtItsLimit) {
  const Case& c = GetParam();
  // The flag starts down only in the zero-limit case, so "not busy" must return at once.
  std::atomic<bool> busy{c.limit.count() > 0};
  const auto start = Clock::now();  // before the flag can drop
  std::thread dropper;
  if (c.dropAfter.count() >= 0) {
    dropper = std::thread([&] {
      std::this_thread::sleep_for(c.dropAfter);
      busy = false;
    });
  }
  spinWhile([&] { return busy.load(); }, c.limit);
  const auto took = Clock::now() - start;
  // Joined only after the time is taken, so the thread's exit is not counted; with no dropper the
  // thread is not joinable.
  if (dropper.joinable()) dropper.join();
  EXPECT_GE(took, c.atLeast);
  EXPECT_LE(took, c.atMost);
}

// In "drops early" the flag falls at 2 ms under a 30 s limit, so a time under 10 s shows the drop,
// not the limit, ended the wait.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpinWhile,
    ::testing::Values(
        Case{"not busy", std::chrono::microseconds(-1), std::chrono::microseconds(0), {}, std::chrono::seconds(1)},
        Case{"stays busy", std::chrono::microseconds(-1), std::chrono::milliseconds(5), std::chrono::milliseconds(5),
             std::chrono::seconds(2)},
        Case{"drops early", std::chrono::milliseconds(2), std::chrono::seconds(30), std::chrono::milliseconds(2),
             std::chrono::seconds(10)}),
    [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace
