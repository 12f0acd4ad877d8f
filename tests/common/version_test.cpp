/*
 * Tests the version record type: parsing dot-separated text into four integer parts, ordering by
 * those parts, and formatting back to text. It also checks the process's fixed version records and
 * module constants, and a log identifier that one thread replaces while others format it. Parse
 * and order cases run as parameterized tests whose names come from versionName, so each text gets
 * a valid test name: "3..1" becomes "v3__1".
 */
#include <velmora/version.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "common/globals.h"

using velmora::VersionInfo;

namespace {

// "3.1.0-beta" -> "v3_1_0_beta": every character but letters and digits becomes '_', so "3..1"
// and "3.1" keep names of their own.
std::string versionName(std::string text) {
  for (char& c : text) {
    // isalnum is given an unsigned char because passing a negative char value to it is undefined.
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return "v" + text;
}

struct ParseCase {
  const char* text;
  int major, minor, patch, build;
};

void PrintTo(const ParseCase& c, std::ostream* out) { *out << versionName(c.text); }

class VersionParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(VersionParse, PartByPart) {
  const ParseCase& c = GetParam();
  const VersionInfo v{std::string(c.text)};
  EXPECT_EQ(v.major, c.major);
  EXPECT_EQ(v.minor, c.minor);
  EXPECT_EQ(v.patch, c.patch);
  EXPECT_EQ(v.build, c.build);
  // Parsing text fills only the four numbers; build tag, time and host stay empty.
  EXPECT_TRUE(v.buildTag.empty() && v.buildTime.empty() && v.buildHost.empty());
}

// The expected parts show the parse rules. A text starting with a letter gives all zeros, a
// leading minus is kept, an empty part ends parsing, a fifth part is ignored, and out-of-range
// parts clamp to the int limits. The minimum is written as -2147483647 - 1 because the literal
// 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Texts, VersionParse,
                         ::testing::Values(ParseCase{"3.1.0", 3, 1, 0, 0}, ParseCase{"3.1.0.12345", 3, 1, 0, 12345},
                                           ParseCase{"3.1", 3, 1, 0, 0}, ParseCase{"3.1.0-beta", 3, 1, 0, 0},
                                           ParseCase{"", 0, 0, 0, 0}, ParseCase{"v3.1.0", 0, 0, 0, 0},
                                           ParseCase{"-1.2.3.4", -1, 2, 3, 4}, ParseCase{"3..1", 3, 0, 0, 0},
                                           ParseCase{"1.2.3.4.5", 1, 2, 3, 4},
                                           ParseCase{"99999999999.1", 2147483647, 1, 0, 0},
                                           ParseCase{"1.-99999999999", 1, -2147483647 - 1, 0, 0}),
                         [](const auto& info) { return versionName(info.param.text); });

struct OrderCase {
  const char* a;
  const char* b;
  bool less;
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << versionName(c.a) + "_" + versionName(c.b); }

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, ComparesPartsInOrder) {
  const OrderCase& c = GetParam();
  EXPECT_EQ(VersionInfo(std::string(c.a)) < VersionInfo(std::string(c.b)), c.less);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, VersionOrder,
    ::testing::Values(OrderCase{"3.0.99.0", "3.1.0.0", true}, OrderCase{"3.1.0.0", "3.1.0.0", false},
                      OrderCase{"3.1.0.1", "3.1.0.0", false}, OrderCase{"3.0.999.1000", "3.1.0.0", true},
                      OrderCase{"1.1000.0.0", "2.0.0.0", true}, OrderCase{"2.0.0.0", "1.1000.0.0", false},
                      OrderCase{"x", "3.1.0", true}, OrderCase{"3.1.0.0", "3.1.0.1", true},
                      OrderCase{"-1.0.0.0", "0.0.0.0", true}),
    [](const auto& info) { return versionName(info.param.a) + "_" + versionName(info.param.b); });

}  // namespace

TEST(Version, TextsAndProcessRecords) {
  EXPECT_EQ(velmora::internal::minControllerVersion().toString(), "3.1.0.0");
  const VersionInfo& sdk = velmora::internal::sdkVersionInfo();
  EXPECT_EQ(sdk.shortString(), "0.7.1");
  EXPECT_EQ(sdk.toString(), "0.7.1.0");
  // Unlike a parsed record, the SDK's own record carries a build time.
  EXPECT_FALSE(sdk.buildTime.empty());
  // Each part, including the build, is printed with its sign, so negative parts keep their minus.
  EXPECT_EQ(VersionInfo(-1, 2, 3, -4).toString(), "-1.2.3.-4");
}

TEST(ModuleConstants, FixedNames) {
  EXPECT_EQ(velmora::internal::fcCommandPrefix, "eci.fc.");
  EXPECT_EQ(velmora::internal::upgradePackageName, "./upgrade/orvane.zip");
}

TEST(LogUid, ReplacedWhileOtherThreadsFormat) {
  using velmora::internal::logUid;
  // The identifier is formatted directly by fmt. Before any set, it must read as the default.
  EXPECT_EQ(fmt::format("uid: {} | x", logUid), "uid: default_uid | x");
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<int> bad{0};
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        const std::string line = fmt::format("uid: {} |", logUid);
        // A line that matches none of the three whole values counts as bad, for example a mix of
        // an old value and a new one read during a set.
        if (line != "uid: default_uid |" && line != "uid: 12345678-abcd |" &&
            line != "uid: a-much-longer-controller-identifier-that-does-not-fit-inline |")
          ++bad;
      }
    });
  }
  // Odd i sets the short value and even i the long one, so the values alternate 20000 times while
  // the readers run.
  for (int i = 0; i < 20000; ++i) {
    logUid.set(i % 2 ? "12345678-abcd" : "a-much-longer-controller-identifier-that-does-not-fit-inline");
  }
  stop = true;
  for (auto& t : readers) t.join();
  // Restores the default so later tests in the process see the same starting value.
  logUid.set("default_uid");
  EXPECT_EQ(bad, 0);
}
