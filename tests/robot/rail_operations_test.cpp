// The rail's parameters: scaled round trips through the simulator's rail table, the names each
// type takes, and the replies each read refuses.
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "robot/robot_fixture.h"
#include "robot/robot_log_text.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using velmora_sim::Behaviour;
using velmora_sim::Form;

// A quiet NaN, one of the values the JSON writer cannot send as a number; every call that carries
// it must be refused with 259 before any request goes out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Formats a read's output as text so one table can compare outputs of every type; a Frame gives
// its three `trans` numbers and then its three `rpy` numbers, all joined by commas.
template <typename T>
std::string show(const T& value) {
  // The `Frame` branch is compiled only for `Frame`, so other types never need `trans` or `rpy`
  // members.
  if constexpr (std::is_same_v<T, Frame>) {
    return fmt::format("{},{}", fmt::join(value.trans, ","), fmt::join(value.rpy, ","));
  } else {
    // fmt prints a double 1.5 as "1.5", a bool as "true", and, through fmt/ranges, a vector as
    // "[-0.75, 0.5]"; the tables' expected texts depend on these forms.
    return fmt::format("{}", value);
  }
}

// A read into a value holding `before`, so an untouched value shows.
template <typename T>
ResultCall get(const char* name, T before = T()) {
  // The closure copies `name` (a string literal) and `before`, so table rows stay usable for the
  // whole run and each call starts from the same value.
  return [=](OstraMaxRobot& r, std::error_code& ec) {
    // A fresh copy on each call, so a refused read shows `before` unchanged, for example "9" or
    // "[9]".
    T value = before;
    r.getRailParameter(name, value, ec);
    return show(value);
  };
}

// A write that gives only its code, so its result text is always empty.
template <typename T>
ResultCall set(const char* name, T value) {
  return [=](OstraMaxRobot& r, std::error_code& ec) {
    r.setRailParameter(name, value, ec);
    return std::string();
  };
}

// One table row: a write, the JSON the write must send, a read made after it, and the text that
// read must give.
struct RailRoundTrip {
  ResultCall write;
  const char* sent;  // the "s" "rail_param" payload
  ResultCall read;
  // The read's output after `show`, in the caller's units, such as "1.5" for a stored 1500.
  const char* result;
};

// Each name of the rail's table with its key and its factor, as the wire shows them.
const RailRoundTrip kRailRoundTrips[] = {
    {set<double>("maxSpeed", 1.5), R"({"max_speed": 1500})", get<double>("maxSpeed"), "1.5"},
    {set<int>("maxSpeed", 2), R"({"max_speed": 2000})", get<int>("maxSpeed"), "2"},
    {set<double>("maxAcc", 0.5), R"({"max_acc": 500})", get<double>("maxAcc"), "0.5"},
    {set<double>("maxJerk", 7), R"({"max_jerk": 7000})", get<double>("maxJerk"), "7"},
    {set<double>("encoderResolution", 4096), R"({"recolution_ratio": 4096})", get<int>("encoderResolution"), "4096"},
    {set<double>("reductionRatio", 12.5), R"({"reduction_ratio": 12.5})", get<double>("reductionRatio"), "12.5"},
    {set<int>("motorSpeed", 2500), R"({"motor_speed": 2500})", get<double>("motorSpeed"), "2500"},
    {set<double>("softLimit0", -0.5), R"({"soft_limit_lower": -500})", get<double>("softLimit0"), "-0.5"},
    {set<double>("softLimit1", 0.25), R"({"soft_limit_upper": 250})", get<double>("softLimit1"), "0.25"},
    {set<double>("range0", -1.5), R"({"lower": -1500})", get<double>("range0"), "-1.5"},
    {set<double>("range1", 1.25), R"({"upper": 1250})", get<double>("range1"), "1.25"},
    {set<std::vector<double>>("softLimit", {-0.75, 0.5, 9}), R"({"soft_limit_lower": -750, "soft_limit_upper": 500})",
     get<std::vector<double>>("softLimit", {1, 2, 3}), "[-0.75, 0.5]"},
    {set<std::vector<double>>("range", {-2, 2}), R"({"lower": -2000, "upper": 2000})",
     get<std::vector<double>>("range"), "[-2, 2]"},
    {set<std::string>("name", "rail2"), R"({"name": "rail2"})", get<std::string>("name"), "rail2"},
    {set<bool>("enable", true), R"({"enable": true})", get<bool>("enable"), "true"},
};

using RailRoundTripTest = RowTest<RailRoundTrip>;

// The write reaches the simulator's rail table, and the read then gets the stored value back. For
// example, maxSpeed 1.5 is sent as 1500 and read back as 1500 / 1000 = 1.5, while
// encoderResolution, reductionRatio and motorSpeed go unscaled. A three-element softLimit sends
// only its first two; the read into {1, 2, 3} then holds just two.
TEST_P(RailRoundTripTest, RailParametersComeBackInTheCallersUnits) {
  const RailRoundTrip& c = GetParam();
  std::error_code ec;
  // The same `ec` serves both calls, so each step's check is made before the next call.
  c.write(robot(), ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_EQ(last("rail_param").form, Form::set);
  EXPECT_THAT(last("rail_param").payload, JsonIs(c.sent));
  EXPECT_EQ(c.read(robot(), ec), c.result);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_EQ(last("rail_param").form, Form::get);
  // A read sends JSON null as its payload, and the reply carries the whole table.
  EXPECT_THAT(last("rail_param").payload, JsonIs("null"));
}

// Rows are named by their index and the sent payload, so two rows with the same key still get
// distinct names.
INSTANTIATE_TEST_SUITE_P(Each, RailRoundTripTest, ::testing::ValuesIn(kRailRoundTrips),
                         [](const auto& info) { return rowName(info.index, info.param.sent); });

// The base frame goes through "rail.set_rail_frame" as a command, not through "rail_param".
TEST_F(RobotOpsTest, RailBaseFrameAndTruncatedValues) {
  // The base frame has a command of its own, and is not scaled.
  std::error_code ec;
  // trans {1, 2, 3} and rpy {0, 0.5, 0} appear unscaled in the payload as "trans" and "rot".
  robot().setRailParameter("baseFrame", Frame({{1, 2, 3}}, {{0, 0.5, 0}}), ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(last("rail.set_rail_frame").form, Form::command);
  EXPECT_THAT(last("rail.set_rail_frame").payload, JsonIs(R"({"trans": [1, 2, 3], "rot": [0, 0.5, 0]})"));
  // The read gives the same six numbers back, trans first and then rpy.
  EXPECT_EQ(get<Frame>("baseFrame")(robot(), ec), "1,2,3,0,0.5,0");
  EXPECT_FALSE(ec);

  // A stored 1999 (controller units) truncates toward zero.
  Json::Value rail = sim().robotConfig().railParameters();
  // An int read of 1999 gives 1999 / 1000 = 1.999, which becomes 1; -1999.5 gives -1.9995, which
  // becomes -1 and not -2.
  rail["max_speed"] = 1999;
  rail["max_acc"] = -1999.5;
  // The whole table is written back, so every other key keeps its stored value.
  sim().robotConfig().setRailParameters(rail);
  EXPECT_EQ(get<int>("maxSpeed")(robot(), ec), "1");
  EXPECT_EQ(get<int>("maxAcc")(robot(), ec), "-1");
  EXPECT_FALSE(ec);
}

// Each call below must fail with 259, leave a read's starting value in place, and send no request
// at all.
TEST_F(RobotOpsTest, RailNamesATypeDoesNotTakeAreRefusedWithNothingSent) {
  // Covers wrong value types, unknown names, wire spellings, wrong vector lengths, pair names read
  // as scalars, and non-finite or overflowing numbers.
  const ResultCall calls[] = {
      set<bool>("maxSpeed", true),
      set<double>("name", 1),
      set<int>("baseFrame", 0),
      set<double>("enable", 1),
      set<std::string>("maxSpeed", "fast"),
      set<std::string>("enable", "true"),
      set<double>("speed", 1),
      set<double>("softLimit", 1),
      // Only the names of the rail's table, as they are spelled there.
      set<double>("max_speed", 1),
      set<double>("", 1),
      get<double>("maxspeed", 9),
      get<double>("range", 9),
      set<std::vector<double>>("range", {0.1}),
      set<std::vector<double>>("softLimit0", {0.1, 0.2}),
      set<std::vector<double>>("maxSpeed", {0.1, 0.2}),
      set<Frame>("name", Frame()),
      // Values the JSON writer would send as null or 1e+9999.
      set<double>("maxSpeed", kNaN),
      set<double>("maxSpeed", 1e306),
      set<std::vector<double>>("softLimit", {0.1, kNaN}),
      set<Frame>("baseFrame", Frame({{0, 0, kNaN}}, {{0, 0, 0}})),
      get<double>("speed", 9),
      get<double>("name", 9),
      get<int>("enable", 9),
      get<std::string>("maxSpeed", "z"),
      get<bool>("name", true),
      get<Frame>("maxSpeed"),
      get<std::vector<double>>("softLimit0", {9}),
      get<std::vector<double>>("maxSpeed", {9}),
  };
  // The index is traced so a failure names the row.
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    std::error_code ec;
    const std::string result = calls[i](robot(), ec);
    EXPECT_EQ(ec.value(), 259);
    // Writes give ""; reads give their starting value: "9", "z", "true", "[9]", or the default
    // Frame's six zeros.
    EXPECT_THAT(result, ::testing::AnyOf("", "9", "z", "true", "[9]", "0,0,0,0,0,0"));
  }
  // The command log was cleared in SetUp, so this count covers every call above.
  EXPECT_EQ(command().log().size(), 0u);
}

// A reply scripted for the next "rail_param" get, the read made with it, the text that read must
// show, and the code it must set.
struct RailReply {
  const char* reply;
  ResultCall read;
  const char* result;
  int code;
};

// A negative integer reply is passed on as the code, and a reply of 0 is refused. A 3e12 stored
// value scales to 3e9: a double read takes it, while an int read, where it does not fit, refuses
// it. A pair needs both ends numeric. A base frame must be an object with both trans and rot;
// other members are ignored.
const RailReply kRailReplies[] = {
    {"-3", get<double>("maxSpeed", 9), "9", -3},
    {"0", get<double>("maxSpeed", 9), "9", 259},
    {R"("x")", get<double>("maxSpeed", 9), "9", 259},
    {"[]", get<std::string>("name", "z"), "z", 259},
    {"{}", get<bool>("enable", true), "true", 259},
    {R"({"max_speed": "1"})", get<double>("maxSpeed", 9), "9", 259},
    {R"({"max_speed": 3e12})", get<int>("maxSpeed", 9), "9", 259},
    {R"({"max_speed": -3e12})", get<int>("maxSpeed", 9), "9", 259},
    {R"({"max_speed": 3e12})", get<double>("maxSpeed", 9), "3000000000", 0},
    {R"({"name": 5})", get<std::string>("name", "z"), "z", 259},
    {R"({"enable": 1})", get<bool>("enable", true), "true", 259},
    // Both ends of a pair, or none.
    {R"({"soft_limit_lower": 1000})", get<std::vector<double>>("softLimit", {9}), "[9]", 259},
    {R"({"soft_limit_lower": 1000, "soft_limit_upper": "2"})", get<std::vector<double>>("softLimit", {9}), "[9]", 259},
    {R"({"lower": null, "upper": 1})", get<std::vector<double>>("range", {9}), "[9]", 259},
    // No base frame is not a frame at the origin.
    {R"({"base_frame": null})", get<Frame>("baseFrame", Frame({{9, 9, 9}}, {{9, 9, 9}})), "9,9,9,9,9,9", 259},
    {R"({"base_frame": {"trans": [1, 2, 3]}})", get<Frame>("baseFrame", Frame({{9, 9, 9}}, {{9, 9, 9}})), "9,9,9,9,9,9",
     259},
    {R"({"base_frame": 5})", get<Frame>("baseFrame", Frame({{9, 9, 9}}, {{9, 9, 9}})), "9,9,9,9,9,9", 259},
    {R"({"base_frame": {"trans": [1, 2, 3], "rot": [4, 5, 6], "name": "x"}})", get<Frame>("baseFrame"), "1,2,3,4,5,6",
     0},
};

using RailReplyTest = RowTest<RailReply>;

TEST_P(RailReplyTest, RailRepliesThatCannotBeReadLeaveTheValue) {
  const RailReply& c = GetParam();
  // `times(1)` scripts the reply for this one request only.
  command().script(Form::get, "rail_param", Behaviour::reply(parseJson(c.reply)).times(1));
  std::error_code ec;
  EXPECT_EQ(c.read(robot(), ec), c.result);
  EXPECT_EQ(ec.value(), c.code);
}

// Rows are named by their index and the reply text, because several replies cut to the same name.
INSTANTIATE_TEST_SUITE_P(Each, RailReplyTest, ::testing::ValuesIn(kRailReplies),
                         [](const auto& info) { return rowName(info.index, info.param.reply); });

// Each write takes its code from the controller's reply. A -2 becomes -2; a non-object reply
// becomes 257. For the frame command, a "data" member that is false, 0 or absent becomes 258,
// while true or "x" becomes 0.
TEST_F(RobotOpsTest, RailWritesTakeTheControllersAnswer) {
  // Captures the global log, so the check at the end can confirm that the frame failures appear
  // only in the robot log.
  LogCapture global;
  const Frame frame({{0.5, 0, 0}}, {{0, 0, 0}});
  const struct {
    const char* key;
    Form form;
    const char* reply;
    ResultCall write;
    int code;
  } cases[] = {
      {"rail_param", Form::set, "-2", set<double>("maxSpeed", 1), -2},
      {"rail_param", Form::set, R"("ok")", set<std::vector<double>>("range", {1, 2}), 257},
      {"rail.set_rail_frame", Form::command, "-2", set<Frame>("baseFrame", frame), -2},
      {"rail.set_rail_frame", Form::command, R"({"data": false})", set<Frame>("baseFrame", frame), 258},
      {"rail.set_rail_frame", Form::command, "{}", set<Frame>("baseFrame", frame), 258},
      {"rail.set_rail_frame", Form::command, R"({"data": 0})", set<Frame>("baseFrame", frame), 258},
      {"rail.set_rail_frame", Form::command, R"({"data": true})", set<Frame>("baseFrame", frame), 0},
      {"rail.set_rail_frame", Form::command, R"({"data": "x"})", set<Frame>("baseFrame", frame), 0},
      {"rail.set_rail_frame", Form::command, R"("x")", set<Frame>("baseFrame", frame), 257},
      {"rail.set_rail_frame", Form::command, "[]", set<Frame>("baseFrame", frame), 257},
  };
  // Each case scripts one reply for its own key and form, then makes its write.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " <- " + c.reply);
    command().script(c.form, c.key, Behaviour::reply(parseJson(c.reply)).times(1));
    std::error_code ec;
    c.write(robot(), ec);
    EXPECT_EQ(ec.value(), c.code);
  }
  std::error_code ec;
  // The robot log is read after disconnecting.
  robot().disconnectFromRobot(ec);
  const std::string text = robotLogText();
  // Failed frame writes are logged with their trans, their rpy and the code in parentheses; both
  // the 258 and the -2 cases appear.
  EXPECT_THAT(text, ::testing::HasSubstr("setRail base frame trans:[0.5, 0, 0], rpy:[0, 0, 0] (258)"));
  EXPECT_THAT(text, ::testing::HasSubstr("setRail base frame trans:[0.5, 0, 0], rpy:[0, 0, 0] (-2)"));
  EXPECT_FALSE(global.contains("setRail base frame")) << "robot log only";
}

}  // namespace
}  // namespace velmora
