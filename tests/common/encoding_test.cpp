/*
 * Checks conversion of UTF-8 and wide strings to the local multibyte code page named by the
 * fixture. Each input pair must give the same bytes, and unconvertible text must throw
 * std::range_error with "bad conversion". It also checks eulerToQuaternion against fixed
 * quaternions and checks that random angles give unit length.
 */
#include "common/encoding.h"
#include "common/rotation.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

using velmora::internal::eulerToQuaternion;
using velmora::internal::utf8ToLocal;
using velmora::internal::wideToLocal;

namespace {

struct LocalCase {
  const char* name;
  std::string utf8;
  std::wstring wide;
  std::string expected;
};

// Names are already letters, digits and '_', so they print unchanged.
void PrintTo(const LocalCase& c, std::ostream* out) { *out << std::string(c.name); }

class CodePage936 : public ::testing::TestWithParam<LocalCase> {};

TEST_P(CodePage936, Converts) {
  const LocalCase& c = GetParam();
  // Both entry points must agree byte for byte on every row.
  EXPECT_EQ(utf8ToLocal(c.utf8), c.expected);
  EXPECT_EQ(wideToLocal(c.wide), c.expected);
}

// The embedded-NUL row builds its strings with an explicit length, so the NUL sits inside the text
// and must come out in place rather than end it.
INSTANTIATE_TEST_SUITE_P(
    Encoding, CodePage936,
    ::testing::Values(LocalCase{"chinese", "网络异常", L"网络异常", "\xCD\xF8\xC2\xE7\xD2\xEC\xB3\xA3"},
                      LocalCase{"ascii", "plain ASCII 0123 {}", L"plain ASCII 0123 {}", "plain ASCII 0123 {}"},
                      LocalCase{"empty", "", L"", ""},
                      LocalCase{"euro_sign",
                                "a\xE2\x82\xAC"
                                "b",
                                L"a\u20ACb",
                                "a\x80"
                                "b"},  // the euro sign has a single byte in this code page
                      LocalCase{"embedded_nul", std::string("a\0b", 3), std::wstring(L"a\0b", 3),
                                std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Encoding, UnconvertibleTextThrowsBadConversion) {
  // Each input is either malformed UTF-8 or text the code page cannot hold, and every one must
  // throw.
  const std::string utf8[] = {"\xFF", "ok\xE7\xBD", "\xF0\x9F\x98\x80", "\xC0\xAF", "abc\x80"};
  for (const std::string& text : utf8) {
    try {
      utf8ToLocal(text);
      // ADD_FAILURE, unlike FAIL, lets the loop go on to the next input.
      ADD_FAILURE() << "no exception for " << text;
    } catch (const std::range_error& e) {
      EXPECT_STREQ(e.what(), "bad conversion");
    }
  }
  // A lone surrogate and a value past the last Unicode code point are invalid as wide text.
  const std::wstring wide[] = {L"\U0001F600", std::wstring(1, wchar_t(0xD800)), std::wstring(1, wchar_t(0x110000))};
  for (const std::wstring& text : wide) {
    EXPECT_THROW(wideToLocal(text), std::range_error);
  }
}

namespace {

// Roll, pitch and yaw in radians, with the expected quaternion w first, as the roll row {c, s, 0,
// 0} shows.
struct RotationCase {
  const char* name;
  std::array<double, 3> rpy;
  std::array<double, 4> q;
};

// A quaternion holds half angles, so 0.5 rad about one axis gives cos 0.25 and sin 0.25.
const double c = 0.968912421711, s = 0.247403959255;  // cos 0.25, sin 0.25

void PrintTo(const RotationCase& c, std::ostream* out) { *out << std::string(c.name); }

class EulerToQuaternion : public ::testing::TestWithParam<RotationCase> {};

TEST_P(EulerToQuaternion, Angles) {
  const RotationCase& k = GetParam();
  const auto q = eulerToQuaternion(k.rpy);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], k.q[i], 1e-12) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Rotation, EulerToQuaternion,
    ::testing::Values(
        RotationCase{"none", {0, 0, 0}, {1, 0, 0, 0}}, RotationCase{"none_again", {0, 0, 0}, {1, 0, 0, 0}},
        RotationCase{"roll", {0.5, 0, 0}, {c, s, 0, 0}}, RotationCase{"pitch", {0, 0.5, 0}, {c, 0, s, 0}},
        RotationCase{"yaw", {0, 0, 0.5}, {c, 0, 0, s}},
        // Mixed angles: taking the product in the order X*Y*Z would give
        // (0.818629265655, -0.057539988180, -0.362420094355, 0.441799672227).
        RotationCase{"mixed", {0.3, -0.7, 1.1}, {0.765062179348, 0.296891540058, -0.215672410090, 0.529169808944}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

TEST(Rotation, EulerAnglesGiveUnitQuaternions) {
  // With a fixed seed the same 100 triples come on each run of a build, some beyond ±π, and each
  // needs a squared norm within 1e-12 of 1.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> angle(-4.0, 4.0);
  for (int n = 0; n < 100; ++n) {
    const auto q = eulerToQuaternion({angle(rng), angle(rng), angle(rng)});
    EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0, 1e-12);
  }
}
