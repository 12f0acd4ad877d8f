// How a request waits: which requests watch for their reply, and for how long.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/case_name.h"
#include "common/wait_policy.h"

using velmora::internal::SpinPermit;
using namespace std::chrono_literals;

namespace {

struct Case {
  const char* what;
  std::chrono::microseconds typical;
  bool explore;
  int idle;
  std::chrono::microseconds deadlineIn;
  bool watches;
  std::chrono::microseconds watchFor;  // when it watches: how long, within a few microseconds
};

std::vector<Case> permitCases() {
  const auto worth = std::chrono::duration_cast<std::chrono::microseconds>(SpinPermit::kWorthWatching);
  const auto wake = std::chrono::duration_cast<std::chrono::microseconds>(SpinPermit::kWakeUp);
  return {
      {"a fast link, idle cores", 25us, false, 4, 1s, true, 25us + wake},
      {"a fast link, nearer deadline", 25us, false, 4, 10us, true, 10us},
      {"a fast link, busy machine", 25us, false, 1, 1s, false, {}},
      {"no reply measured yet", 0us, false, 8, 1s, false, {}},
      {"a slow link", 1000us, false, 8, 1s, false, {}},
      {"a slow link, exploring", 1000us, true, 8, 1s, true, worth},
      {"a slow link, exploring on a busy machine", 1000us, true, 0, 1s, false, {}},
  };
}

void PrintTo(const Case& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class SpinPermitWatch : public ::testing::TestWithParam<Case> {};

TEST_P(SpinPermitWatch, WatchesOnlyAFastLinkOrAnExploringRequestWhileCoresStandIdle) {
  const Case& c = GetParam();
  const auto now = std::chrono::steady_clock::now();
  const SpinPermit permit(c.typical, now + c.deadlineIn, c.explore, c.idle);
  const auto after = std::chrono::steady_clock::now();
  EXPECT_EQ(permit.held(), c.watches);
  if (!c.watches) return;
  // Counted from the moment the permit was made, somewhere between the two looks at the clock
  // (which a busy machine may hold far apart).
  EXPECT_GE(permit.until() - now, c.watchFor);
  EXPECT_LE(permit.until() - after, c.watchFor);
}

INSTANTIATE_TEST_SUITE_P(Links, SpinPermitWatch, ::testing::ValuesIn(permitCases()),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

}  // namespace

TEST(SpinPermit, AtMostHalfTheIdleCoresWatch) {
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  // Four cores idle before anyone watches; each sample counts the watchers as busy.
  SpinPermit first(25us, deadline, false, 4);
  SpinPermit second(25us, deadline, false, 3);
  ASSERT_TRUE(first.held() && second.held());
  EXPECT_FALSE(SpinPermit(25us, deadline, false, 2).held()) << "a third would leave nobody a core to answer";
  first.release();
  EXPECT_TRUE(SpinPermit(25us, deadline, false, 3).held()) << "one that let go makes room again";
}
