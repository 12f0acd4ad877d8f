/*
 * Tests the robot implementation's static helpers and its constructor. Two parameterized tables
 * check state names against their OperationState numbers and controller ids against their
 * shortened uids. Two tests construct Impl objects and check the defaults, the thread count, the
 * shared console logger, and that LC_ALL decides the English flag. LocaleEnv and LangGuard put
 * process-wide state back, so the order in which tests run does not matter.
 */
#include <velmora/error.h>

#include <gmock/gmock.h>
#include <stdlib.h>

#include <optional>

#include "common/case_name.h"
#include "common/logging.h"
#include "robot_fixture.h"
#include "support/lang_guard.h"

using velmora::OperationState;

namespace {

// Sets LC_ALL for a test and restores it.
class LocaleEnv {
 public:
  explicit LocaleEnv(const char* value) {
    // An old value is saved only when LC_ALL is set, so the destructor can tell an absent
    // variable, which it unsets again, from one it must restore.
    if (const char* old = getenv("LC_ALL")) saved_ = old;
    setenv("LC_ALL", value, 1);
  }
  ~LocaleEnv() {
    if (saved_) {
      setenv("LC_ALL", saved_->c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

 private:
  std::optional<std::string> saved_;
};

struct StateName {
  const char* name;
  int state;
};

// Matching is exact and case-sensitive: "IDLE" and the empty name expect -1. "idleing" and
// "unknowning" share 9, and "joging" expects 10.
const StateName kOperationStateNames[] = {
    {"idle", 0},
    {"jog", 1},
    {"rci", 2},
    {"drag", 3},
    {"program", 4},
    {"demo", 5},
    {"dynamic_identify", 6},
    {"friction_identify", 7},
    {"load_identify", 8},
    {"debug", -1},
    {"idleing", 9},
    {"unknowning", 9},
    {"joging", 10},
    {"unknown", -1},
    {"moving", -1},
    {"IDLE", -1},
    {"", -1},
};

// gtest prints a failing row's parameter through this overload instead of dumping its bytes.
void PrintTo(const StateName& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class OperationStateNames : public ::testing::TestWithParam<StateName> {};

TEST_P(OperationStateNames, ReadAsTheirState) {
  const auto& [name, state] = GetParam();
  EXPECT_EQ(Impl::stateNameToOperationState(name), state) << name;
}

// Each generated test name is built from the row index and the name, so rows such as the empty
// name still get distinct names.
INSTANTIATE_TEST_SUITE_P(RobotImpl, OperationStateNames, ::testing::ValuesIn(kOperationStateNames),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.name); });

}  // namespace

TEST(RobotImpl, OperationStateNameTable) {
  // The lookup table holds 14 names, and "idleing" maps to OperationState::moving, the state the
  // parameterized row expects as 9.
  EXPECT_EQ(Impl::operationStateNames().size(), 14u);
  EXPECT_EQ(Impl::operationStateNames().at("idleing"), OperationState::moving);
}

namespace {

struct UidCase {
  const char* id;
  const char* uid;
};

// Ids of 12 or more characters become the first eight, a dash and the last four.
// "ABCDEFGHIJKLMNOP" gives "ABCDEFGH" + "-" + "MNOP", while an 11-character id is kept whole.
const UidCase kShortenUid[] = {
    {"ABCDEFGHIJKLMNOP", "ABCDEFGH-MNOP"},
    {"ABCDEFGHIJKL", "ABCDEFGH-IJKL"},
    {"ABCDEFGHIJK", "ABCDEFGHIJK"},
    {"default", "default"},
    {"", ""},
};

void PrintTo(const UidCase& c, std::ostream* out) { *out << velmora_test::caseName(c.id); }

class ShortenUid : public ::testing::TestWithParam<UidCase> {};

TEST_P(ShortenUid, KeepsTheEightFirstAndFourLast) {
  const auto& [id, uid] = GetParam();
  EXPECT_EQ(velmora::internal::shortenUid(id), uid) << id;
}

INSTANTIATE_TEST_SUITE_P(RobotImpl, ShortenUid, ::testing::ValuesIn(kShortenUid),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.id); });

}  // namespace

TEST(RobotImpl, ConstructionStartsNothingAndSharesTheConsoleLogger) {
  // The process-wide log flusher is not the robot's.
  velmora::internal::globalLogger();
  // globalLogger() is called first so its flusher thread is already counted; the equal count
  // afterwards shows neither Impl starts a thread.
  const int threads = threadCount();
  Impl first;
  Impl second;
  EXPECT_EQ(threadCount(), threads);
  EXPECT_FALSE(first.service->isConnected());
  EXPECT_EQ(first.connectionState.load(), 0);
  EXPECT_EQ(first.rtPort, 1337u);
  EXPECT_EQ(first.broadcastPort, 1338u);
  EXPECT_EQ(first.dragType.load(), 2);
  EXPECT_EQ(first.flangeBoxType.load(), 0);
  EXPECT_FALSE(first.motionControl);
  EXPECT_FALSE(first.receiver->isReceiving());
  ASSERT_TRUE(first.service->logger());
  EXPECT_EQ(first.service->logger()->name(), velmora::internal::kConsoleLoggerName);
  // Both instances hold the same logger object, the process-wide console logger.
  EXPECT_EQ(first.service->logger(), second.service->logger());
}

TEST(RobotImpl, ConstructionSetsTheLanguageFromTheLocale) {
  // Each Impl constructor rewrites the global useEnglish flag, so LangGuard restores its earlier
  // value when the test ends.
  LangGuard restore(velmora::internal::useEnglish.load());
  {
    LocaleEnv chinese("zh_CN.UTF-8");
    // A Chinese locale sets useEnglish to 0 and en_US sets it to 1, both while the LocaleEnv of
    // that block is in force.
    Impl impl;
    EXPECT_EQ(velmora::internal::useEnglish.load(), 0);
  }
  {
    LocaleEnv english("en_US.UTF-8");
    Impl impl;
    EXPECT_EQ(velmora::internal::useEnglish.load(), 1);
  }
}
