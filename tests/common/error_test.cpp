/*
 * Checks the shared error table and what is built on it: unique codes with non-empty texts in both
 * languages, messages for known and unknown codes, and the category's name. It also covers
 * numbered messages, turning the first raised realtime motion flag into an exception, and whether
 * a locale name or the environment counts as Chinese.
 */
#include <velmora/error.h>
#include <velmora/exception.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <set>
#include <string>

#include "common/case_name.h"
#include "common/error_table.h"
#include "support/lang_guard.h"

using namespace velmora;
using velmora::internal::makeErrorCode;

TEST(ErrorTable, HasUniqueCodesAndEnglishTexts) {
  std::set<int> codes;
  int library = 0;
  for (std::size_t i = 0; i < internal::kErrorRowCount; ++i) {
    const auto& row = internal::errorRows()[i];
    EXPECT_TRUE(codes.insert(row.code).second) << row.code;
    EXPECT_STRNE(row.en, "") << row.code;
    EXPECT_STRNE(row.zh, "") << row.code;
    // Codes 255 and above are the library's own; the others are counted only for uniqueness.
    if (row.code >= 255) ++library;
  }
  EXPECT_EQ(codes.size(), 168u);
  // 23 matches the 24 named codes of errc_test without the negative protocol_mismatch.
  EXPECT_EQ(library, 23);
}

namespace {

struct MessageRow {
  int code;
  const char* zh;
  const char* en;
};

void PrintTo(const MessageRow& c, std::ostream* out) { *out << c.code; }

class ErrorMessages : public ::testing::TestWithParam<MessageRow> {};

TEST_P(ErrorMessages, InBothLanguages) {
  const MessageRow& r = GetParam();
  LangGuard en(1);
  EXPECT_EQ(makeErrorCode(r.code).message(), r.en);
  internal::useEnglish = 0;
  // A null zh means only the English text is checked for that row.
  if (r.zh != nullptr) {
    EXPECT_EQ(makeErrorCode(r.code).message(), r.zh);
  }
}

// Unknown codes (-2, 1000, -99999) fall back to the -1 texts, and -35 and -36 share one English
// text.
INSTANTIATE_TEST_SUITE_P(
    ErrorTable, ErrorMessages,
    ::testing::Values(MessageRow{0, "操作成功完成", "success"}, MessageRow{-1, "发生错误", "General failure"},
                      MessageRow{-2, "发生错误", "General failure"}, MessageRow{1000, "发生错误", "General failure"},
                      MessageRow{-99999, "发生错误", "General failure"},
                      MessageRow{-3, "机器人急停按钮被按下, 请先恢复", "The robot is in EStop state, please recover."},
                      MessageRow{-35, nullptr, "IK error (out of working space)"},
                      MessageRow{-36, nullptr, "IK error (out of working space)"},
                      MessageRow{-277, nullptr, "funtion not correspond"}, MessageRow{-50401, "检测到碰撞", "collided"},
                      MessageRow{-60706, nullptr, "Failed to meet the joint space interpolation condition"},
                      MessageRow{256, "网络连接错误", "network connection"},
                      MessageRow{257, "无法解析机器人消息, 可能由于SDK版本与控制器版本不匹配", "response unresolved"},
                      MessageRow{263, "超时前未收到机器人回复, 可能由于网络通信问题", "timeout"},
                      MessageRow{266, "连接机器人失败", "robot connection failed"},
                      MessageRow{273, "点位距离过近，坐标系标定失败", "calibration frame error"},
                      MessageRow{769, "机器人停止中或当前状态无法暂停", "robot is stopping"}),
    [](const auto& info) {
      const int code = info.param.code;
      // Test names may not hold '-', so -50401 is named "minus50401" and 256 is named "code256".
      return code < 0 ? "minus" + std::to_string(-code) : "code" + std::to_string(code);
    });

}  // namespace

TEST(ErrorCategory, OneCategoryNamedTarvikSdk) {
  EXPECT_STREQ(internal::apiErrorCategory().name(), "Tarvik-SDK");
  EXPECT_EQ(makeErrorCode(256), makeErrorCode(256));
  EXPECT_NE(makeErrorCode(256), std::error_code(256, std::generic_category()));
  // Code 0 is success, so the error_code converts to false.
  EXPECT_FALSE(makeErrorCode(0));
}

TEST(MessageText, NumbersInBothLanguagesAndOutOfRange) {
  LangGuard guard(1);
  EXPECT_STREQ(internal::messageText(15), "Invalid number of elements, should be 6 or 16");
  EXPECT_STREQ(internal::messageText(9), "Failed to receive state data ");
  internal::useEnglish = 0;
  EXPECT_STREQ(internal::messageText(15), "位姿初始化接收6或16个参数");
  // Every probe gives an empty string, not a null pointer, which EXPECT_STREQ would not take as
  // equal to "".
  for (int n : {-1, 0, 1, 34, 35, 99, 1 << 30}) EXPECT_STREQ(internal::messageText(n), "") << n;
}

TEST(RealtimeMotionErrors, FirstFlagThrowsInTheLanguageInForce) {
  LangGuard guard(1);
  std::array<bool, 20> flags{};
  EXPECT_NO_THROW(internal::checkRealtimeMotionErrors(flags));
  // Flags 3 and 7 are raised and the message names 3, so the lowest raised index is reported.
  flags[7] = flags[3] = true;
  try {
    internal::checkRealtimeMotionErrors(flags);
    FAIL() << "no exception";
  } catch (const RealtimeControlException& e) {
    EXPECT_EQ(std::string(e.what()), "realtime: rtMotion: (3-kActualJointVelocityLimitsViolation)");
  }
  // The array has 20 flags, so 20 and -1 lie outside it and give the fallback text.
  EXPECT_EQ(internal::realtimeMotionErrorText(20), "unknown error");
  EXPECT_EQ(internal::realtimeMotionErrorText(-1), "unknown error");
  EXPECT_EQ(internal::realtimeMotionErrorText(2), "(2-kActualCartesianMotionElbowLimitViolation)");
  internal::useEnglish = 0;
  EXPECT_EQ(internal::realtimeMotionErrorText(20), "未知错误");
  EXPECT_EQ(internal::realtimeMotionErrorText(5), "急停触发 (5-kEstop)");
}

namespace {

struct LocaleName {
  const char* name;
  bool chinese;
};

// en_CN counts as Chinese, while C.UTF-8, other languages and the empty name do not.
const LocaleName kLocaleNames[] = {
    {"Chinese (Simplified)_China.936", true},
    {"zh_CN.UTF-8", true},
    {"zh_TW.UTF-8", true},
    {"en_CN.UTF-8", true},
    {"English_United States.1252", false},
    {"Korean_Korea.949", false},
    {"C.UTF-8", false},
    {"de_DE.UTF-8", false},
    {"", false},
};

void PrintTo(const LocaleName& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class LocaleNames : public ::testing::TestWithParam<LocaleName> {};

TEST_P(LocaleNames, AreChineseOrNot) {
  const auto& [name, chinese] = GetParam();
  EXPECT_EQ(internal::localeNameIsChinese(name), chinese) << name;
}

INSTANTIATE_TEST_SUITE_P(Locale, LocaleNames, ::testing::ValuesIn(kLocaleNames),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.name); });

struct Env {
  const char* name;
  const char* lcAll;
  const char* lcMessages;
  const char* lang;
  bool chinese;
};

void PrintTo(const Env& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class LocaleEnvironment : public ::testing::TestWithParam<Env> {};

TEST_P(LocaleEnvironment, ReadInPosixOrderWithoutTouchingTheProcessLocale) {
  const Env& e = GetParam();
  // Taken before the variables change, to show afterwards that the process locale is left as it
  // was.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // nullptr unsets a variable, and any other value, even an empty one, is set.
  auto put = [](const char* name, const char* value) {
    if (value == nullptr)
      ::unsetenv(name);
    else
      ::setenv(name, value, 1);
  };
  put("LC_ALL", e.lcAll);
  put("LC_MESSAGES", e.lcMessages);
  put("LANG", e.lang);
  // Expected from the first set, non-empty variable in the order LC_ALL, LC_MESSAGES, LANG.
  EXPECT_EQ(internal::isChineseLocale(), e.chinese);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
}

// In "LC_ALL first" a "C" there outweighs a Chinese LANG, and in the last row a Chinese LC_ALL
// outweighs both others.
INSTANTIATE_TEST_SUITE_P(Locale, LocaleEnvironment,
                         ::testing::Values(Env{"nothing set", nullptr, nullptr, nullptr, false},
                                           Env{"LANG alone", nullptr, nullptr, "zh_CN.UTF-8", true},
                                           Env{"empty ones skipped", "", "", "zh_CN.UTF-8", true},
                                           Env{"LC_ALL first", "C", nullptr, "zh_CN.UTF-8", false},
                                           Env{"LC_MESSAGES before LANG", nullptr, "en_US.UTF-8", "zh_CN.UTF-8", false},
                                           Env{"LC_ALL before the rest", "zh_CN.GB2312", "en_US", "C", true}),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace
