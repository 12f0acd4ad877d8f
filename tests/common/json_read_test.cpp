/*
 * Tests the low-level JSON readers and lookup helpers that the converters build on. Each table row
 * gives one value and what every typed reader should produce from it, with nullopt meaning
 * refusal. expectReader calls both the plain form and the reporting form, and checks that they
 * agree, that a refusal leaves the output at its sentinel, and that the status names the field.
 * Further tests check that member lookups neither throw nor add members, and that JsonReadStatus
 * keeps its first refusal and joins nested field names with dots.
 */
#include <gtest/gtest.h>

#include <json/value.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/json_read.h"

using namespace velmora::internal;

namespace {

// Builds an object with a single member; it serves both as an object row and as a holder for a
// null member.
Json::Value objectOf(const char* key, const Json::Value& v) {
  Json::Value o(Json::objectValue);
  o[key] = v;
  return o;
}

// One controller value and what each reader makes of it (nullopt: refused).
struct Row {
  const char* name;
  Json::Value value;
  std::optional<int> i;
  std::optional<unsigned> u;
  std::optional<std::uint64_t> u64;
  std::optional<double> d;
  std::optional<bool> b;
  std::optional<std::string> s;
  // The kind the integer reader reports as found when it refuses, such as "non-integral number"
  // for 7.5; nullptr where it accepts.
  const char* intFound;  // what the integer reader reports when it refuses
};

std::vector<Row> rows() {
  const std::uint64_t u64max = std::numeric_limits<std::uint64_t>::max();
  const auto no = std::nullopt;
  Json::Value array(Json::arrayValue);
  array.append(1);
  // Columns run i, u, u64, d, b, s. Whole reals such as 7.0 and -0.0 read as integers while 7.5
  // does not; negatives are refused by the unsigned readers; 4000000000 fits unsigned but not int;
  // numbers read as bool true unless zero and as text in plain decimal, so 1e-7 becomes
  // "0.0000001"; null reads as 0, false and "".
  return {
      {"null", Json::Value(), 0, 0u, 0u, 0.0, false, "", nullptr},
      {"true", true, 1, 1u, 1u, 1.0, true, "true", nullptr},
      {"negative", -5, -5, no, no, -5.0, true, "-5", nullptr},
      {"integral real", 7.0, 7, 7u, 7u, 7.0, true, "7", nullptr},
      {"negative zero", -0.0, 0, 0u, 0u, -0.0, false, "0", nullptr},
      {"real", 7.5, no, no, no, 7.5, true, "7.5", "non-integral number"},
      {"tenth", 0.1, no, no, no, 0.1, true, "0.1", "non-integral number"},
      {"small real", 1e-7, no, no, no, 1e-7, true, "0.0000001", "non-integral number"},
      {"big uint", Json::UInt(4000000000u), no, 4000000000u, 4000000000u, 4e9, true, "4000000000",
       "out-of-range number"},
      {"-3e9", -3e9, no, no, no, -3e9, true, "-3000000000", "out-of-range number"},
      {"2^64", 18446744073709551616.0, no, no, no, 18446744073709551616.0, true, "18446744073709551616",
       "out-of-range number"},
      {"uint64 max", Json::UInt64(u64max), no, no, u64max, 18446744073709551616.0, true, "18446744073709551615",
       "out-of-range number"},
      {"int min", INT32_MIN, INT32_MIN, no, no, -2147483648.0, true, "-2147483648", nullptr},
      {"int64 min", Json::Int64(INT64_MIN), no, no, no, -9223372036854775808.0, true, "-9223372036854775808",
       "out-of-range number"},
      {"text", "12", no, no, no, no, no, "12", "text"},
      {"array", array, no, no, no, no, no, no, "array"},
      {"object", objectOf("a", 1), no, no, no, no, no, no, "object"},
  };
}

// The plain form and the reporting form agree; a refusal leaves the output untouched.
template <typename T, typename Read>
void expectReader(const Row& row, const std::optional<T>& expected, Read read, const T& sentinel) {
  // Both outputs start at the sentinel, so a refusal that wrote anyway would show.
  T plain = sentinel;
  T reported = sentinel;
  JsonReadStatus status;
  EXPECT_EQ(read(row.value, plain, nullptr), expected.has_value()) << row.name;
  EXPECT_EQ(read(row.value, reported, &status), expected.has_value()) << row.name;
  EXPECT_EQ(plain, expected.value_or(sentinel)) << row.name;
  EXPECT_EQ(reported, plain) << row.name;
  // The READER macro passes the field name "field"; on acceptance the status must stay ok.
  EXPECT_EQ(status.ok() ? "" : status.field(), expected ? "" : "field") << row.name;
}

// Chooses the plain or the reporting overload by whether a status pointer is given, so one lambda
// drives both forms.
#define READER(fn) \
  [](const Json::Value& v, auto& out, JsonReadStatus* st) { return st ? fn(v, out, *st, "field") : fn(v, out); }

void PrintTo(const Row& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class JsonReadKinds : public ::testing::TestWithParam<Row> {};

TEST_P(JsonReadKinds, EveryReader) {
  const Row& row = GetParam();
  expectReader<int>(row, row.i, READER(readInt), 99);
  expectReader<unsigned>(row, row.u, READER(readUInt), 99u);
  expectReader<std::uint64_t>(row, row.u64, READER(readUInt64), 99u);
  expectReader<double>(row, row.d, READER(readDouble), 99.0);
  expectReader<bool>(row, row.b, READER(readBool), true);
  expectReader<std::string>(row, row.s, READER(readString), std::string("sentinel"));
  JsonReadStatus status;
  int ignored = 0;
  // Reads again with a real field name to check the found-kind text that status.found() gives.
  readInt(row.value, ignored, status, "joint_num");
  EXPECT_STREQ(status.ok() ? nullptr : status.found(), row.intFound) << row.name;
}

TEST_P(JsonReadKinds, LookupsNeverThrow) {
  const Row& row = GetParam();
  // Looking up a member of a non-object yields null instead of throwing; element 1 is null for
  // every row because the only array row has one element.
  EXPECT_TRUE(member(row.value, "a").isNull() || row.value.isObject()) << row.name;
  EXPECT_EQ(hasMember(row.value, "a"), row.value.isObject()) << row.name;
  EXPECT_EQ(element(row.value, 0).isNull(), !row.value.isArray()) << row.name;
  EXPECT_TRUE(element(row.value, 1).isNull()) << row.name;
}

INSTANTIATE_TEST_SUITE_P(JsonRead, JsonReadKinds, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

TEST(JsonRead, LookupsFindNullMembersAndCreateNothing) {
  const Json::Value object = objectOf("n", Json::Value());
  // hasMember tells a null member from a missing one, which member() alone cannot do.
  EXPECT_TRUE(hasMember(object, "n"));  // present though null
  EXPECT_TRUE(member(object, "missing").isNull());
  EXPECT_EQ(object.size(), 1u);  // the lookup created nothing
  // The key holds an embedded NUL, so lookup must use the full length and "a" alone must not
  // match.
  const std::string keyWithNul("a\0b", 3);
  Json::Value withNul(Json::objectValue);
  withNul[keyWithNul] = 1;
  EXPECT_TRUE(hasMember(withNul, keyWithNul));
  EXPECT_FALSE(hasMember(withNul, "a"));
}

TEST(JsonRead, StatusKeepsTheFirstRefusalAndNamesNestedFields) {
  JsonReadStatus status;
  int i = 0;
  std::string s;
  // Both reads fail but only the first refusal is kept, so describe names joint_num and not id.
  EXPECT_FALSE(readInt(Json::Value("x"), i, status, "joint_num"));
  EXPECT_FALSE(readString(Json::Value(Json::arrayValue), s, status, "id"));
  EXPECT_EQ(status.describe(), "joint_num: expected integer, found text");

  JsonReadStatus outer;
  // Merging an ok status leaves the outer status ok.
  outer.merge(JsonReadStatus(), "load");
  EXPECT_TRUE(outer.ok());
  outer.merge(status, "load");
  EXPECT_EQ(outer.describe(), "load.joint_num: expected integer, found text");
  JsonReadStatus top;
  // An empty field name is described as "value"; the arguments are the expected kind, then the
  // found kind.
  top.refuse({}, "object", "integer");
  EXPECT_EQ(top.describe(), "value: expected object, found integer");
  outer.clear();
  outer.merge(top, "pose");
  // After clear, merging a status whose field is empty yields just the prefix "pose".
  EXPECT_EQ(outer.field(), "pose");
}
