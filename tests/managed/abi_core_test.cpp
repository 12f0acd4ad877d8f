// The rules every export of the flat C interface keeps: statuses, per-thread exception texts,
// buffers, the live-handle count and the crossing of error codes.
#include "native/abi_core.h"
#include "common/case_name.h"

#include <velmora/error.h>
#include <velmora/exception.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "managed/abi_test_support.h"
#include "support/lang_guard.h"

namespace velmora::internal {
namespace {

// Copies the bytes out before vel_buf_free, because the view points into the buffer that is freed
// next. The handle must not be used after this call.
std::string take(vel_buf* buf) {
  const uint8_t* data = nullptr;
  int64_t length = -1;
  EXPECT_EQ(vel_buf_view(buf, &data, &length), VEL_OK);
  std::string bytes(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  EXPECT_EQ(vel_buf_free(buf), VEL_OK);
  return bytes;
}

// A body run under abiCall, the status it must turn into, and the text takeLastException must give
// afterwards.
struct ThrowCase {
  std::int32_t status;
  std::string text;
  std::function<void()> body;
};

const ThrowCase kThrowCases[] = {
    {VEL_OK, "<none>", [] {}},
    {VEL_STD_EXCEPTION, "连接失败 \xF0\x9F\xA4\x96", [] { throw std::runtime_error("连接失败 🤖"); }},
    {VEL_STD_EXCEPTION, "network: refused", [] { throw NetworkException("refused"); }},
    {VEL_STD_EXCEPTION, "std::bad_alloc", [] { throw std::bad_alloc(); }},
    {VEL_UNKNOWN_EXCEPTION, kUnknownException, [] { throw 42; }},
};

void PrintTo(const ThrowCase& c, std::ostream* out) { *out << velmora_test::caseName(c.text); }

class AbiCallThrows : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(AbiCallThrows, TurnsTheExceptionIntoAStatusWithItsText) {
  const ThrowCase& c = GetParam();
  // Pins the language for the case so the texts built by library exceptions compare the same on
  // every machine.
  LangGuard english(1);
  EXPECT_EQ(abiCall(c.body), c.status) << c.text;
  EXPECT_EQ(takeLastException(), c.text);
  EXPECT_EQ(takeLastException(), "<none>") << "taken twice";
}

INSTANTIATE_TEST_SUITE_P(AbiCall, AbiCallThrows, ::testing::ValuesIn(kThrowCases),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.text); });

TEST(AbiCall, KeepsTheTextPerThread) {
  ASSERT_EQ(abiCall([] { throw std::runtime_error("main"); }), VEL_STD_EXCEPTION);
  std::string seenByOther;
  std::thread other([&] {
    seenByOther = takeLastException();
    EXPECT_EQ(abiCall([] { throw std::runtime_error("other"); }), VEL_STD_EXCEPTION);
  });
  other.join();
  EXPECT_EQ(seenByOther, "<none>");
  EXPECT_EQ(takeLastException(), "main");
}

// A null output is reported as VEL_STD_EXCEPTION with a text naming the parameter. Freeing a null
// buffer, by contrast, is a no-op that returns VEL_OK.
TEST(AbiCall, RefusesNullOutputs) {
  EXPECT_EQ(vel_sdk_version(nullptr), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: out");
  EXPECT_EQ(vel_buf_view(nullptr, nullptr, nullptr), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: buf");
  EXPECT_EQ(vts_live_handles(nullptr), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: count");
  EXPECT_EQ(vel_buf_free(nullptr), VEL_OK);
}

// Each buffer adds one to the live-handle count until it is freed. The embedded zero shows that
// the length is kept, not found from a terminator.
TEST(Buffers, AreCountedUntilFreedAndKeepEveryByte) {
  int64_t before = -1;
  ASSERT_EQ(vts_live_handles(&before), VEL_OK);
  vel_buf* buf = nullptr;
  putBuffer(&buf, std::string("a\0b", 3));
  int64_t during = -1;
  ASSERT_EQ(vts_live_handles(&during), VEL_OK);
  EXPECT_EQ(during, before + 1);
  EXPECT_EQ(take(buf), std::string("a\0b", 3));
  int64_t after = -1;
  ASSERT_EQ(vts_live_handles(&after), VEL_OK);
  EXPECT_EQ(after, before);
}

TEST(Buffers, SdkVersionIsTheLibrarys) {
  vel_buf* text = nullptr;
  ASSERT_EQ(vel_sdk_version(&text), VEL_OK);
  EXPECT_EQ(take(text), "0.7.1");
}

// A category the library does not know. It must still cross as VEL_CATEGORY_OTHER and keep its own
// message.
class Foreign final : public std::error_category {
 public:
  const char* name() const noexcept override { return "foreign"; }
  std::string message(int value) const override { return "foreign " + std::to_string(value); }
};

const Foreign foreign;

TEST(ErrorCodes, AnUnknownCategoryHasNoMessage) {
  vel_buf* text = nullptr;
  // 9 is not a known category code, so vel_error_message refuses it with a status and a text
  // instead of returning a message.
  EXPECT_EQ(vel_error_message(0, 9, &text), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "unknown error category 9");
}

struct CrossCase {
  std::error_code ec;
  std::int32_t category;
  std::string message;
};

// SDK codes stay in VEL_CATEGORY_SDK. A default error_code crosses as SYSTEM and errc codes as
// GENERIC. Any other category becomes OTHER, yet vel_error_message still returns "foreign 9" for
// it.
const CrossCase kCrossCases[] = {
    {makeErrorCode(0), VEL_CATEGORY_SDK, "操作成功完成"},
    {makeErrorCode(-260), VEL_CATEGORY_SDK, "协议不匹配"},
    {std::error_code(), VEL_CATEGORY_SYSTEM, std::system_category().message(0)},
    {std::make_error_code(std::errc::timed_out), VEL_CATEGORY_GENERIC, std::generic_category().message(ETIMEDOUT)},
    {std::error_code(9, foreign), VEL_CATEGORY_OTHER, "foreign 9"},
};

void PrintTo(const CrossCase& c, std::ostream* out) {
  *out << velmora_test::caseName(std::string(c.ec.category().name()) + " " + std::to_string(c.ec.value()));
}

class ErrorCodesCrossing : public ::testing::TestWithParam<CrossCase> {};

TEST_P(ErrorCodesCrossing, WithTheirCategoryAndMessage) {
  const CrossCase& c = GetParam();
  // Pins the language that the expected SDK message texts are written in.
  LangGuard chinese(0);
  const vel_err crossed = toVelErr(c.ec);
  // The value crosses unchanged; only the category is mapped to one of the fixed codes.
  EXPECT_EQ(crossed.value, c.ec.value());
  EXPECT_EQ(crossed.category, c.category);
  vel_buf* text = nullptr;
  ASSERT_EQ(vel_error_message(crossed.value, crossed.category, &text), VEL_OK);
  EXPECT_EQ(take(text), c.message);
}

INSTANTIATE_TEST_SUITE_P(ErrorCodes, ErrorCodesCrossing, ::testing::ValuesIn(kCrossCases), [](const auto& info) {
  return velmora_test::caseName(std::string(info.param.ec.category().name()) + " " +
                                std::to_string(info.param.ec.value()));
});

}  // namespace
}  // namespace velmora::internal
