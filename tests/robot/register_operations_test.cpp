// Register reads and writes: the keys and payloads the controller sees, how each reply kind
// becomes the output and the code for every element type, and a round trip through the
// simulated controller's registers.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "robot/robot_fixture.h"
#include "support/link_options.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

// gtest's printer gives vectors as "{ 1, 0, 1 }" and empty ones as "{}", a float 3e9 as "3e+09",
// and bools as "true" or "false"; the tables are written in these forms.
template <typename T>
std::string show(const T& value) {
  return ::testing::PrintToString(value);
}

// Reads register "R" at index 3 as T after the controller answered `reply` ("register.values"
// value); the output starts as `start`. Returns the code and what the output then holds.
template <typename T>
std::pair<int, std::string> readAs(OstraMaxRobot& robot, velmora_sim::CommandService& command, const Json::Value& reply,
                                   T start) {
  // One scripted reply per read, so the three reads of a row each get their own copy.
  command.script(Form::get, "register.values", Behaviour::reply(reply).times(1));
  std::error_code ec;
  // The output starts as `start`, so a refused read shows that value and a read that clears the
  // output shows "{}".
  T value = start;
  // Index 3 makes a scalar read ask for the element key "R.#3".
  robot.readRegister("R", 3, value, ec);
  return {ec.value(), show(value)};
}

// Scalar reads name one element as "<name>.#<index>" with a null value. Vector reads name the
// whole register and ignore the index. Scalar writes send "bias", while vector writes drop it and
// add "type": "array".
const RequestCase kRegisterRequests[] = {
    {"int",
     [](auto& r, auto& ec) {
       int v;
       r.readRegister("R", 3, v, ec);
     },
     Form::get, "register.values", R"({"R.#3": null})"},
    {"float",
     [](auto& r, auto& ec) {
       float v;
       r.readRegister("R1", 2, v, ec);
     },
     Form::get, "register.values", R"({"R1.#2": null})"},
    {"bool",
     [](auto& r, auto& ec) {
       bool v;
       // The largest 32-bit unsigned index appears in full in the key, "flags.#4294967295".
       r.readRegister("flags", 4294967295u, v, ec);
     },
     Form::get, "register.values", R"({"flags.#4294967295": null})"},
    {"int vector",
     [](auto& r, auto& ec) {
       std::vector<int> v;
       // Index 7 does not appear; the payload names only "R".
       r.readRegister("R", 7, v, ec);
     },
     Form::get, "register.values", R"({"R": null})"},
    {"bool vector",
     [](auto& r, auto& ec) {
       std::vector<bool> v;
       r.readRegister("B", 1, v, ec);
     },
     Form::get, "register.values", R"({"B": null})"},
    {"write int", [](auto& r, auto& ec) { r.writeRegister("R", 5, 3, ec); }, Form::command, "register.write",
     R"({"name": "R", "bias": 5, "value": 3})"},
    {"write float", [](auto& r, auto& ec) { r.writeRegister("F", 0, 2.5f, ec); }, Form::command, "register.write",
     R"({"name": "F", "bias": 0, "value": 2.5})"},
    {"write bool", [](auto& r, auto& ec) { r.writeRegister("B", 1, true, ec); }, Form::command, "register.write",
     R"({"name": "B", "bias": 1, "value": true})"},
    {"write int vector",
     [](auto& r, auto& ec) {
       // Bias 5 is not sent; the array form has no bias member.
       r.writeRegister("R", 5, std::vector<int>{1, 2}, ec);
     },
     Form::command, "register.write", R"({"name": "R", "value": [1, 2], "type": "array"})"},
    {"write float vector",
     [](auto& r, auto& ec) {
       r.writeRegister("F", 0, std::vector<float>{0.5f, -1.25f}, ec);
     },
     Form::command, "register.write", R"({"name": "F", "value": [0.5, -1.25], "type": "array"})"},
    {"write bool vector",
     [](auto& r, auto& ec) {
       r.writeRegister("B", 9, std::vector<bool>{true, false}, ec);
     },
     Form::command, "register.write", R"({"name": "B", "value": [true, false], "type": "array"})"},
};

using RegisterRequestTest = RowTest<RequestCase>;

// Each call must send exactly one request, with the expected form and payload.
TEST_P(RegisterRequestTest, RegisterRequestsNameTheElementOrTheWholeRegister) {
  const RequestCase& c = GetParam();
  // Cleared so the size check counts only this call's requests.
  command().log().clear();
  std::error_code ec;
  c.call(robot(), ec);
  ASSERT_EQ(command().log().size(), 1u);
  const auto request = last(c.key);
  EXPECT_EQ(request.form, c.form);
  EXPECT_THAT(request.payload, JsonIs(c.payload));
  // Checks separately that "bias" is present exactly when the expected payload text contains it.
  EXPECT_EQ(request.payload.isMember("bias"), std::string(c.payload).find("bias") != std::string::npos);
}

// Rows carry their own `name`, so ByName turns "write int vector" into "write_int_vector".
INSTANTIATE_TEST_SUITE_P(Each, RegisterRequestTest, ::testing::ValuesIn(kRegisterRequests), ByName());

struct ScalarRegisterReply {
  const char* reply;  // the value under "register.values"
  int intCode;
  const char* intValue;  // the output after the read; it starts as 99
  int floatCode;
  const char* floatValue;  // starts as 99
  int boolCode;
  const char* boolValue;  // starts as false
};

// 2 and 2.0 fit every type, but 2.5 fails the int read. A bool read takes any number, nonzero as
// true, but refuses strings and arrays. 3e9 is too large for int but fits float; 1e300 fits
// neither. A top-level -1 becomes -17001, other negative numbers pass through, and 0 becomes 259.
// A missing or null element, or a reply that is not an object, becomes 257.
const ScalarRegisterReply kScalarRegisterReplies[] = {
    {R"({"R.#3": 2})", 0, "2", 0, "2", 0, "true"},
    {R"({"R.#3": 2.0})", 0, "2", 0, "2", 0, "true"},
    {R"({"R.#3": 2.5})", 259, "99", 0, "2.5", 0, "true"},
    {R"({"R.#3": 0})", 0, "0", 0, "0", 0, "false"},
    {R"({"R.#3": true})", 259, "99", 259, "99", 0, "true"},
    {R"({"R.#3": "2"})", 259, "99", 259, "99", 259, "false"},
    {R"({"R.#3": [2]})", 259, "99", 259, "99", 259, "false"},
    {R"({"R.#3": 3000000000})", 259, "99", 0, "3e+09", 0, "true"},
    {R"({"R.#3": 1e300})", 259, "99", 259, "99", 0, "true"},
    // The register query's own rules.
    {"-1", -17001, "99", -17001, "99", -17001, "false"},
    {"-5", -5, "99", -5, "99", -5, "false"},
    {"0", 259, "99", 259, "99", 259, "false"},  // no values
    {R"({"R.#3": null})", 257, "99", 257, "99", 257, "false"},
    {R"({"other": 1})", 257, "99", 257, "99", 257, "false"},
    {R"("x")", 257, "99", 257, "99", 257, "false"},
    {"[1]", 257, "99", 257, "99", 257, "false"},
    {"2.5", 257, "99", 257, "99", 257, "false"},
    {"null", 257, "99", 257, "99", 257, "false"},
};

using ScalarRegisterReplyTest = RowTest<ScalarRegisterReply>;

// The int read starts at 99, the float read at 99.0f (printed as "99") and the bool read at false.
TEST_P(ScalarRegisterReplyTest, ScalarRegisterReadsAcceptOnlyTheirKind) {
  const ScalarRegisterReply& c = GetParam();
  const Json::Value reply = parseJson(c.reply);
  auto [intCode, intValue] = readAs<int>(robot(), command(), reply, 99);
  EXPECT_EQ(intCode, c.intCode);
  EXPECT_EQ(intValue, c.intValue);
  auto [floatCode, floatValue] = readAs<float>(robot(), command(), reply, 99.0f);
  EXPECT_EQ(floatCode, c.floatCode);
  EXPECT_EQ(floatValue, c.floatValue);
  auto [boolCode, boolValue] = readAs<bool>(robot(), command(), reply, false);
  EXPECT_EQ(boolCode, c.boolCode);
  EXPECT_EQ(boolValue, c.boolValue);
}

INSTANTIATE_TEST_SUITE_P(Each, ScalarRegisterReplyTest, ::testing::ValuesIn(kScalarRegisterReplies),
                         [](const auto& info) { return rowName(info.index, info.param.reply); });

struct VectorRegisterReply {
  const char* reply;  // the register's values under "R"
  int intCode;
  const char* ints;  // the output starts as {7}
  int floatCode;
  const char* floats;
  int boolCode;
  const char* bools;
};

// One unusable element fails the whole read with 259 and leaves the output empty, not {7}. An
// empty array and a non-array are refused the same way. A bool read takes 0 and 1 as numbers.
const VectorRegisterReply kVectorRegisterReplies[] = {
    {"[1, 0, 1]", 0, "{ 1, 0, 1 }", 0, "{ 1, 0, 1 }", 0, "{ true, false, true }"},
    {"[true, false]", 259, "{}", 259, "{}", 0, "{ true, false }"},
    {"[1, 2.5]", 259, "{}", 0, "{ 1, 2.5 }", 0, "{ true, true }"},
    {"[2.0, -3]", 0, "{ 2, -3 }", 0, "{ 2, -3 }", 0, "{ true, true }"},
    {R"([1, "x"])", 259, "{}", 259, "{}", 259, "{}"},
    {R"(["a"])", 259, "{}", 259, "{}", 259, "{}"},
    {"[1, null]", 259, "{}", 259, "{}", 259, "{}"},
    {"[[1]]", 259, "{}", 259, "{}", 259, "{}"},
    {"[]", 259, "{}", 259, "{}", 259, "{}"},
    {"1", 259, "{}", 259, "{}", 259, "{}"},
    {"{}", 259, "{}", 259, "{}", 259, "{}"},
};

using VectorRegisterReplyTest = RowTest<VectorRegisterReply>;

// The row's value is wrapped as {"R": value}, because a vector read looks up the whole register by
// name.
TEST_P(VectorRegisterReplyTest, VectorRegisterReadsCheckEveryElement) {
  const VectorRegisterReply& c = GetParam();
  Json::Value reply(Json::objectValue);
  reply["R"] = parseJson(c.reply);
  // Every read starts from a one-element vector, so "{}" in the table shows that the output was
  // cleared.
  auto [intCode, ints] = readAs<std::vector<int>>(robot(), command(), reply, {7});
  EXPECT_EQ(intCode, c.intCode);
  EXPECT_EQ(ints, c.ints);
  auto [floatCode, floats] = readAs<std::vector<float>>(robot(), command(), reply, {7.0f});
  EXPECT_EQ(floatCode, c.floatCode);
  EXPECT_EQ(floats, c.floats);
  auto [boolCode, bools] = readAs<std::vector<bool>>(robot(), command(), reply, {true});
  EXPECT_EQ(boolCode, c.boolCode);
  EXPECT_EQ(bools, c.bools);
}

INSTANTIATE_TEST_SUITE_P(Each, VectorRegisterReplyTest, ::testing::ValuesIn(kVectorRegisterReplies),
                         [](const auto& info) { return rowName(info.index, info.param.reply); });

// A failed query (a top-level -1, giving -17001) leaves the vector as it was, unlike a rejected
// element, which clears it.
TEST_F(RobotOpsTest, AFailedVectorRegisterQueryLeavesTheOutput) {
  auto [code, ints] = readAs<std::vector<int>>(robot(), command(), Json::Value(-1), {7});
  EXPECT_EQ(code, -17001);
  EXPECT_EQ(ints, "{ 7 }");
}

struct RegisterWriteReply {
  const char* reply;
  int scalarCode;
  int arrayCode;
};

// Integer replies, including -1.0, are the code. A -1 stays -1 for a scalar write but becomes
// -17002 for an array write. 2.5, a string, an object or an array becomes 257, and null counts as
// 0.
const RegisterWriteReply kRegisterWriteReplies[] = {
    {"0", 0, 0},    {"-1", -1, -17002}, {"-1.0", -1, -17002}, {"-14010", -14010, -14010},
    {"5", 5, 5},    {"2.5", 257, 257},  {R"("x")", 257, 257}, {"{}", 257, 257},
    {"null", 0, 0}, {"[]", 257, 257},
};

using RegisterWriteReplyTest = RowTest<RegisterWriteReply>;

// Six writes consume the six scripted replies in order: three scalar writes, then three vector
// writes.
TEST_P(RegisterWriteReplyTest, RegisterWritesTakeIntegerRepliesAsTheCode) {
  const RegisterWriteReply& c = GetParam();
  command().script(Form::command, "register.write", Behaviour::reply(parseJson(c.reply)).times(6));
  std::error_code ec;
  robot().writeRegister("R", 1, 3, ec);
  EXPECT_EQ(ec.value(), c.scalarCode);
  robot().writeRegister("R", 1, 3.5f, ec);
  EXPECT_EQ(ec.value(), c.scalarCode);
  robot().writeRegister("R", 1, false, ec);
  EXPECT_EQ(ec.value(), c.scalarCode);
  robot().writeRegister("R", 1, std::vector<int>{1}, ec);
  EXPECT_EQ(ec.value(), c.arrayCode);
  robot().writeRegister("R", 1, std::vector<float>{1.0f}, ec);
  EXPECT_EQ(ec.value(), c.arrayCode);
  robot().writeRegister("R", 1, std::vector<bool>{true}, ec);
  EXPECT_EQ(ec.value(), c.arrayCode);
}

INSTANTIATE_TEST_SUITE_P(Each, RegisterWriteReplyTest, ::testing::ValuesIn(kRegisterWriteReplies),
                         [](const auto& info) { return rowName(info.index, info.param.reply); });

TEST_F(RobotOpsTest, RegisterTransportFailuresAndUnsendableFloats) {
  // The robot is rebuilt so its links wait only kSilentRequestWait for a reply.
  useRequestWait(kSilentRequestWait);
  command().script("register.values", Behaviour::silent().times(1));
  command().script("register.write", Behaviour::wrongKind().times(1));
  std::error_code ec;
  std::vector<int> ints{7};
  robot().readRegister("R", 0, ints, ec);
  // A reply that never comes gives 263 and leaves the vector {7}.
  EXPECT_EQ(ec.value(), 263);
  EXPECT_EQ(ints, std::vector<int>{7});
  robot().writeRegister("R", 0, 1, ec);
  // A reply of the wrong kind gives 257.
  EXPECT_EQ(ec.value(), 257);

  // Cleared so the count below covers only the non-finite writes.
  command().log().clear();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  robot().writeRegister("F", 0, nan, ec);
  EXPECT_EQ(ec.value(), 259);
  robot().writeRegister("F", 0, std::vector<float>{1.0f, std::numeric_limits<float>::infinity()}, ec);
  EXPECT_EQ(ec.value(), 259);
  // NaN and infinity are refused with 259 before any request is sent.
  EXPECT_EQ(command().log().count("register.write"), 0u) << "refused before any request";
}

// A round trip through the simulated controller's own registers, with no scripted replies.
TEST_F(RobotOpsTest, RegistersRoundTripThroughTheController) {
  LogCapture global;
  sim().robotConfig().setRegister("int_reg", parseJson("[0, 0, 0, 0]"));
  sim().robotConfig().setRegister("float_reg", parseJson("[0.0, 0.0]"));
  sim().robotConfig().setRegister("bool_reg", parseJson("[false, false, false, false]"));
  std::error_code ec;
  robot().writeRegister("int_reg", 2, -42, ec);
  ASSERT_FALSE(ec);
  int one = 0;
  robot().readRegister("int_reg", 2, one, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(one, -42);

  // A vector write replaces the whole register: two stored elements become three, and the read at
  // index 99 returns all three because the index is ignored.
  robot().writeRegister("float_reg", 0, std::vector<float>{0.1f, 2.5f, -7.0f}, ec);
  ASSERT_FALSE(ec);
  std::vector<float> floats;
  robot().readRegister("float_reg", 99, floats, ec);
  EXPECT_FALSE(ec);
  // 0.1f is sent as a double and still reads back as exactly 0.1f.
  EXPECT_EQ(floats, (std::vector<float>{0.1f, 2.5f, -7.0f})) << "a float widened on the way out reads back the same";
  float element = 0;
  robot().readRegister("float_reg", 1, element, ec);
  EXPECT_EQ(element, 2.5f);

  robot().writeRegister("bool_reg", 3, true, ec);
  ASSERT_FALSE(ec);
  std::vector<bool> flags;
  robot().readRegister("bool_reg", 0, flags, ec);
  EXPECT_FALSE(ec);
  // Only element 3 was set, so the other three keep false.
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false, true}));

  // The controller refuses what it cannot store.
  robot().writeRegister("int_reg", 4, 1, ec);
  EXPECT_EQ(ec.value(), -1) << "one element's refusal stays -1";
  robot().writeRegister("no_such", 0, std::vector<int>{1, 2}, ec);
  EXPECT_EQ(ec.value(), -17002);
  // An unknown register fails the query with -17001, and `one` keeps the -42 read earlier.
  robot().readRegister("no_such", 0, one, ec);
  EXPECT_EQ(ec.value(), -17001);
  EXPECT_EQ(one, -42);

  // Each write is logged with the uid, its name, the index, the value and the code in parentheses;
  // the float vector is printed as [0.1, 2.5, -7].
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | writeRegister int_reg, 2, -42 (0)"));
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | writeRegister float_reg, 0, [0.1, 2.5, -7] (0)"));
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | writeRegister bool_reg, 3, true (0)"));
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | writeRegister no_such, 0, [1, 2] (-17002)"));
}

}  // namespace
}  // namespace velmora
