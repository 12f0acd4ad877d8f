// Register values, the operate mode and the flange board's type, as the controller is asked
// for them and as its replies are read.

#include <velmora/enums.h>

#include <ostream>

#include "robot_requests_fixture.h"
#include "support/link_options.h"

using velmora::OperateMode;
using velmora_sim::Behaviour;
using velmora_sim::Form;
using namespace std::chrono_literals;

namespace {

// A whole register reads as its array. A name ending in .#<index> reads one element, zero-based,
// so R.#1 of [4, 5, 6] is 5.
TEST_F(RobotRequestsTest, RegisterQueryGoldenAndRoundTrip) {
  config().setRegister("R", parseJson("[4, 5, 6]"));
  std::error_code ec;
  Json::Value values;
  robot().queryRegisterValues(values, "R", ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(values, JsonIs("[4, 5, 6]"));
  // The request names the register as a member with a null value.
  EXPECT_THAT(sent("register.values"), JsonIs(R"({"R": null})"));

  robot().queryRegisterValues(values, "R.#1", ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(values, JsonIs("5"));
  EXPECT_THAT(sent("register.values", 2), JsonIs(R"({"R.#1": null})"));

  // What a register write leaves is what the next query reads.
  Json::Value written;
  // bias 2 selects index 2 of R, so [4, 5, 6] becomes [4, 5, 9]. The reply 0 is the write's own
  // code.
  link().sendCommand("register.write", parseJson(R"({"name": "R", "bias": 2, "value": 9})"), written, ec, 10s);
  ASSERT_FALSE(ec) << ec.value();
  EXPECT_THAT(written, JsonIs("0"));
  robot().queryRegisterValues(values, "R", ec);
  EXPECT_THAT(values, JsonIs("[4, 5, 9]"));

  // An unknown register is refused by the controller with -1.
  values = 7;
  // values held 7 before this call, and the failed query must clear it to null. As in
  // kRegisterReplies, a -1 reply is reported as -17001.
  robot().queryRegisterValues(values, "nothing", ec);
  EXPECT_EQ(ec.value(), -17001);
  EXPECT_TRUE(values.isNull());
}

struct RegisterReply {
  const char* what;
  const char* reply;
  int code;
};

// Integer codes pass through except -1, which becomes -17001, and a whole real counts as an
// integer. Fractions, other kinds, and objects without a non-null R all give 257.
const RegisterReply kRegisterReplies[] = {
    {"refused with minus one", "-1", -17001},
    {"refused", "-5", -5},
    {"zero", "0", 0},
    {"refused as a real", "-5.0", -5},
    {"a fraction", "2.5", 257},
    {"text", R"("x")", 257},
    {"array", "[1]", 257},
    {"flag", "true", 257},
    {"null", "null", 257},
    {"object without the register", R"({"S": 1})", 257},
    {"register of null", R"({"R": null})", 257},
};

void PrintTo(const RegisterReply& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

using RegisterReplyShapes = RobotRequestsRowTest<RegisterReply>;

TEST_P(RegisterReplyShapes, GiveTheirCodeAndNoValue) {
  const RegisterReply& c = GetParam();
  command().script(Form::get, "register.values", Behaviour::reply(parseJson(c.reply)).times(1));
  std::error_code ec;
  // values starts as stale text, so each row shows that a failed read clears it.
  Json::Value values = "stale";
  robot().queryRegisterValues(values, "R", ec);
  EXPECT_EQ(ec.value(), c.code);
  EXPECT_TRUE(values.isNull());
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, RegisterReplyShapes, ::testing::ValuesIn(kRegisterReplies),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

struct OperateModeCase {
  const char* what;
  OperateMode mode;
  const char* sent;
};

// automatic goes out as "auto". manual, unknown and a cast value outside the enum all go out as
// "manual".
const OperateModeCase kOperateModes[] = {{"automatic", OperateMode::automatic, R"("auto")"},
                                         {"manual", OperateMode::manual, R"("manual")"},
                                         {"unknown", OperateMode::unknown, R"("manual")"},
                                         {"out of range", static_cast<OperateMode>(9), R"("manual")"}};

void PrintTo(const OperateModeCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

using OperateModeSwitch = RobotRequestsRowTest<OperateModeCase>;

TEST_P(OperateModeSwitch, SendsTheModesName) {
  const OperateModeCase& c = GetParam();
  std::error_code ec;
  // When the controller accepts the switch, the call returns 0 and leaves ec clear.
  EXPECT_EQ(robot().setOperateMode(c.mode, ec), 0);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(sent("sys.mode.switch"), JsonIs(c.sent));
  // The simulator's system state must now hold the sent name, which shows the switch took effect
  // and was not only logged.
  EXPECT_THAT(Json::Value(sim().system().operateMode()), JsonIs(c.sent));
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, OperateModeSwitch, ::testing::ValuesIn(kOperateModes),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

TEST_F(RobotRequestsTest, OperateModeSwitchGivesTheControllersCode) {
  // The controller's -3 becomes the return value, but ec stays clear because the exchange itself
  // succeeded.
  command().script(Form::command, "sys.mode.switch", Behaviour::reply(-3).times(1));
  std::error_code ec;
  EXPECT_EQ(robot().setOperateMode(OperateMode::automatic, ec), -3);
  EXPECT_FALSE(ec) << ec.value();

  // Reconnects so the reply wait is kSilentRequestWait. The silent reply then times out, giving
  // 263 both as the result and in ec.
  useRequestWait(kSilentRequestWait);
  command().script(Form::command, "sys.mode.switch", Behaviour::silent().times(1));
  EXPECT_EQ(robot().setOperateMode(OperateMode::automatic, ec), 263);
  EXPECT_EQ(ec.value(), 263);
}

TEST_F(RobotRequestsTest, FlangeBoxTypeKnownOnlyAfterAnInteger) {
  // Three scripted failures come in turn: no reply, the text "4" where an integer belongs, and
  // null.
  useRequestWait(kSilentRequestWait);
  command().script(Form::get, "flangebox_support_rs485_param", Behaviour::silent().times(1));
  command().script(Form::get, "flangebox_support_rs485_param", Behaviour::reply("4").times(1));
  command().script(Form::get, "flangebox_support_rs485_param", Behaviour::reply(Json::Value()).times(1));
  // Each failure returns 0 and leaves the type unknown, so the next call asks the controller
  // again.
  for (int failed = 0; failed < 3; ++failed) {
    EXPECT_EQ(robot().GetFlangeBoxType(), 0);
    EXPECT_FALSE(robot().flangeBoxTypeKnown);
  }
  // The three single-use scripts are spent, so the fourth request reaches the simulator's table
  // and gets the integer 3.
  config().setFlangeBoxType(3);
  EXPECT_EQ(robot().GetFlangeBoxType(), 3);
  EXPECT_TRUE(robot().flangeBoxTypeKnown);
  // One request per call, four in all: a failed call does not retry on its own.
  EXPECT_EQ(count("flangebox_support_rs485_param"), 4u);
}

}  // namespace
