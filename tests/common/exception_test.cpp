/*
 * Checks the message prefixes of the library's exception types and how those prefixes nest. A
 * parameterized suite builds each type from an empty message and from a one-letter message, then
 * compares what() with an English label and a Chinese label chosen by internal::useEnglish. A
 * second test shows that the text is fixed when the exception is built and survives copies and
 * exception_ptr rethrows. A third test catches thrown types by their bases to pin down the class
 * hierarchy.
 */
#include <velmora/exception.h>

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <string>

#include "support/lang_guard.h"

using namespace velmora;

namespace {

// One exception type under test: a display name, a factory that builds the type from a message and
// returns its what() text, and the prefix expected in each language.
struct LabelCase {
  const char* name;
  std::function<std::string(const std::string&)> make;
  const char* en;
  const char* zh;
};

// Wrapping construction in a lambda gives every LabelCase the same function type whatever the
// exception class; the temporary E is destroyed only after its what() text has been copied into a
// string.
template <typename E>
std::function<std::string(const std::string&)> maker() {
  return [](const std::string& m) { return std::string(E(m).what()); };
}

// Lets gtest print a case by its name instead of dumping the bytes of the struct and its
// std::function.
void PrintTo(const LabelCase& c, std::ostream* out) { *out << std::string(c.name); }

class ExceptionLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(ExceptionLabels, NestInTheLanguageInForce) {
  const LabelCase& c = GetParam();
  // The empty message shows the bare prefix, and "m" shows that the message is appended after it,
  // so "network: " plus "m" gives "network: m". The guard is built anew each round so that both
  // rounds start with English in force.
  for (const std::string m : {"", "m"}) {
    LangGuard en(1);
    EXPECT_EQ(c.make(m), c.en + m);
    // The flag changes after the English check, so the same factory called again must read the
    // flag when it builds the exception.
    velmora::internal::useEnglish = 0;
    EXPECT_EQ(c.make(m), c.zh + m);
  }
}

// Protocol and the realtime subtypes carry their parent's prefix before their own, which is how
// nesting shows in the text; plain Exception adds no prefix in either language.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, ExceptionLabels,
    ::testing::Values(
        LabelCase{"Exception", maker<Exception>(), "", ""},
        LabelCase{"Argument", maker<ArgumentException>(), "invalidArguments: ", "参数错误: "},
        LabelCase{"Execution", maker<ExecutionException>(), "execute: ", "执行异常: "},
        LabelCase{"Network", maker<NetworkException>(), "network: ", "网络异常: "},
        LabelCase{"Protocol", maker<ProtocolException>(), "execute: protocol: ", "执行异常: 通信协议错误: "},
        LabelCase{"RealtimeControl", maker<RealtimeControlException>(), "realtime: ", "实时模式异常: "},
        LabelCase{"RealtimeMotion", maker<RealtimeMotionException>(),
                  "realtime: rtMotion: ", "实时模式异常: 运动错误: "},
        LabelCase{"RealtimeState", maker<RealtimeStateException>(), "realtime: rtState: ", "实时模式异常: 状态错误: "}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The exception is built while Chinese is in force and the flag then switches to English; the copy
// and the rethrown object must still carry the Chinese text, so what() cannot recompute the label
// from the current flag.
TEST(Exceptions, CopiesAndRethrowsKeepTheTextAndTheLanguageOfConstruction) {
  LangGuard zh(0);
  const ProtocolException original("v");
  velmora::internal::useEnglish = 1;
  const ProtocolException copy = original;
  EXPECT_STREQ(copy.what(), "执行异常: 通信协议错误: v");
  std::exception_ptr ptr = std::make_exception_ptr(original);
  try {
    std::rethrow_exception(ptr);
  } catch (const ExecutionException& e) {
    EXPECT_STREQ(e.what(), original.what());
  }
}

TEST(Exceptions, CatchHierarchy) {
  // Tries to catch whatever thrower throws as the type carried by tag; std::common_type<T> serves
  // only as an empty tag whose ::type names T. Any other exception is swallowed and yields false.
  auto caughtAs = [](auto thrower, auto tag) {
    using Base = typename decltype(tag)::type;
    try {
      thrower();
    } catch (const Base&) {
      return true;
    } catch (...) {
    }
    return false;
  };
  auto motion = [] { throw RealtimeMotionException("x"); };
  auto protocol = [] { throw ProtocolException("x"); };
  auto network = [] { throw NetworkException("x"); };
  EXPECT_TRUE(caughtAs(motion, std::common_type<RealtimeControlException>{}));
  EXPECT_TRUE(caughtAs(motion, std::common_type<Exception>{}));
  EXPECT_TRUE(caughtAs(motion, std::common_type<std::exception>{}));
  // Sibling realtime types do not catch each other.
  EXPECT_FALSE(caughtAs(motion, std::common_type<RealtimeStateException>{}));
  EXPECT_TRUE(caughtAs(protocol, std::common_type<ExecutionException>{}));
  // Network errors are not execution errors, though protocol errors are.
  EXPECT_FALSE(caughtAs(network, std::common_type<ExecutionException>{}));
  LangGuard en(1);
  try {
    motion();
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "realtime: rtMotion: x");
  }
}
