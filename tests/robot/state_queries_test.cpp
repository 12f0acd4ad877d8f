// The state queries: what each asks, what the simulated controller's state reads as, and how
// each reply kind becomes the result and the code.
#include <gmock/gmock.h>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "robot/robot_fixture.h"
#include "support/link_options.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

// Prints a pose as one vector of its seven numbers (translation, rpy, then elbow), so two poses
// compare by their printed text and a mismatch shows all seven values at once.
std::string pose(const CartesianPosition& p) {
  return ::testing::PrintToString(
      std::vector<double>{p.trans[0], p.trans[1], p.trans[2], p.rpy[0], p.rpy[1], p.rpy[2], p.elbow});
}

// Each single query must send exactly one get with a null payload on its own key; cartPosture with
// anything but flangeInBase, including a type cast from 9, asks sys.posture.
TEST_F(RobotOpsTest, StateQueriesAskTheirKeys) {
  const struct {
    const char* name;
    std::function<void(OstraMaxRobot&, std::error_code&)> call;
    const char* key;
  } cases[] = {
      {"jointPos", [](auto& r, auto& ec) { r.jointPos(ec); }, "sys.rt.jnt_pos"},
      {"jointVel", [](auto& r, auto& ec) { r.jointVel(ec); }, "sys.rt.jnt_vel"},
      {"jointTorque", [](auto& r, auto& ec) { r.jointTorque(ec); }, "sys.rt.jnt_trq"},
      {"flange", [](auto& r, auto& ec) { r.cartPosture(CoordinateType::flangeInBase, ec); },
       "sys.posture.flan_in_base"},
      {"end", [](auto& r, auto& ec) { r.cartPosture(CoordinateType::endInRef, ec); }, "sys.posture"},
      {"other", [](auto& r, auto& ec) { r.cartPosture(static_cast<CoordinateType>(9), ec); }, "sys.posture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so that the size check counts only this query's requests.
    command().log().clear();
    std::error_code ec;
    c.call(robot(), ec);
    EXPECT_FALSE(ec);
    ASSERT_EQ(command().log().size(), 1u);
    EXPECT_EQ(last(c.key).form, Form::get);
    EXPECT_THAT(last(c.key).payload, JsonIs("null"));
  }

  // The snapshot is one request of five keys.
  command().log().clear();
  std::error_code ec;
  robot().getStateList(ec);
  EXPECT_FALSE(ec);
  const auto records = command().log().all();
  ASSERT_EQ(records.size(), 5u);
  for (const auto& record : records) {
    EXPECT_EQ(record.form, Form::get);
    EXPECT_EQ(record.id, records.front().id);
  }
  for (const char* key : {"sys.rt.jnt_pos", "sys.posture", "device.io", "sys.mode"}) {
    EXPECT_THAT(last(key).payload, JsonIs("null")) << key;
  }
  // project.run_param is the one key asked for a member, override, rather than for its whole
  // value.
  EXPECT_THAT(last("project.run_param").payload, JsonIs(R"({"override": null})"));
}

TEST_F(RobotOpsTest, StateQueriesReadTheControllersState) {
  // The queries read only what is set here: posture, mode, override and two I/O signals, with
  // values distinct enough that a swapped slot would show.
  sim().system().setPosture({0.5, -0.25, 0.75, 3.0, 0.125, -1.5});
  sim().system().setOperateMode("auto");
  sim().arm().setSpeedOverride(0.4);
  sim().ioBoard().setDigital("DO0_5", true);
  sim().ioBoard().setAnalog("AI0_1", 3.5);
  std::error_code ec;
  // One arm: the joints are where the posture put the flange (the identity model's slots), the
  // elbow where it was.
  EXPECT_EQ(robot().jointPos(ec), (std::vector<double>{0.5, -0.25, 0.75, 3.0, 0.125, -1.5, 0.7000000000000001}));
  EXPECT_EQ(robot().jointVel(ec).size(), 7u);
  // Torques are not set by the test; the expected values are 1.5 times the joint number, seven of
  // them for this arm.
  EXPECT_EQ(robot().jointTorque(ec), (std::array<double, 7>{1.5, 3.0, 4.5, 6.0, 7.5, 9.0, 10.5}));
  EXPECT_EQ(pose(robot().cartPosture(CoordinateType::flangeInBase, ec)), pose({0.5, -0.25, 0.75, 3.0, 0.125, -1.5}));
  EXPECT_FALSE(ec);

  const StateList list = robot().getStateList(ec);
  EXPECT_FALSE(ec);
  // The snapshot's joints must equal a separate jointPos call on the same state.
  EXPECT_EQ(list.joint_pos, robot().jointPos(ec));
  EXPECT_EQ(pose(list.cart_pos), pose({0.5, -0.25, 0.75, 3.0, 0.125, -1.5}));
  // DO0_5 at index 13 fits eight DI entries ahead of DO0_0 to DO0_5, so the list runs DI first,
  // then DO, each in name order.
  ASSERT_EQ(list.digital_signals.size(), 16u);
  EXPECT_EQ(list.digital_signals.front(), std::make_pair(std::string("DI0_0"), false));
  EXPECT_EQ(list.digital_signals[13], std::make_pair(std::string("DO0_5"), true));
  EXPECT_EQ(list.analog_signals, (std::vector<std::pair<std::string, double>>{
                                     {"AI0_0", 0.0}, {"AI0_1", 3.5}, {"AO0_0", 0.0}, {"AO0_1", 0.0}}));
  // The text "auto" set as the operate mode reads back as OperateMode::automatic.
  EXPECT_EQ(list.operation_mode, OperateMode::automatic);
  EXPECT_EQ(list.speed_override, 0.4);
}

// One raw reply fed to all three joint queries: values and code are what jointPos and jointVel
// must give, torques and torqueCode what jointTorque must give, as a fixed array of seven.
struct JointQueryReply {
  const char* reply;
  int code;
  std::vector<double> values;  // jointPos and jointVel
  int torqueCode;
  std::array<double, 7> torques;
};

// Arrays of numbers pass to jointPos and jointVel at any length (8 stays 8, 3 stays 3, empty stays
// empty), while jointTorque keeps the first seven of eight and gives 261 with zeros below seven;
// any non-number element, nested array or non-array gives 257 and an empty vector.
const JointQueryReply kJointQueryReplies[] = {
    {"[1, 2, 3, 4, 5, 6, 7]", 0, {1, 2, 3, 4, 5, 6, 7}, 0, {1, 2, 3, 4, 5, 6, 7}},
    {"[1, 2, 3, 4, 5, 6, 7, 8]", 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0, {1, 2, 3, 4, 5, 6, 7}},
    {"[1, 2, 3]", 0, {1, 2, 3}, 261, {}},
    {"[]", 0, {}, 261, {}},
    {R"([1, 2, 3, 4, 5, 6, "x"])", 257, {}, 261, {}},
    {"[1, 2, 3, 4, 5, 6, [7]]", 257, {}, 261, {}},
    {R"("x")", 257, {}, 261, {}},
    {"{}", 257, {}, 261, {}},
    {"-1", 257, {}, 261, {}},
    {"null", 257, {}, 261, {}},
};

using JointQueryReplyTest = RowTest<JointQueryReply>;

TEST_P(JointQueryReplyTest, JointQueriesTakeOnlyArraysOfNumbers) {
  const JointQueryReply& c = GetParam();
  const Json::Value reply = parseJson(c.reply);
  // Each key is scripted for a single reply, so each query consumes only its own answer.
  command().script(Form::get, "sys.rt.jnt_pos", Behaviour::reply(reply).times(1));
  command().script(Form::get, "sys.rt.jnt_vel", Behaviour::reply(reply).times(1));
  command().script(Form::get, "sys.rt.jnt_trq", Behaviour::reply(reply).times(1));
  std::error_code ec;
  EXPECT_EQ(robot().jointPos(ec), c.values);
  EXPECT_EQ(ec.value(), c.code);
  EXPECT_EQ(robot().jointVel(ec), c.values);
  EXPECT_EQ(ec.value(), c.code);
  // ec carries over from jointVel; the rows expecting 0 there and 261 here show jointTorque sets
  // its own code.
  EXPECT_EQ(robot().jointTorque(ec), c.torques);
  EXPECT_EQ(ec.value(), c.torqueCode);
}

INSTANTIATE_TEST_SUITE_P(Each, JointQueryReplyTest, ::testing::ValuesIn(kJointQueryReplies),
                         [](const auto& info) { return rowName(info.index, info.param.reply); });

// zero is the printed default pose, the result of every failed posture read; expected is the pose
// the full reply decodes to, its elbow taken from "elb".
const std::string zero = pose(CartesianPosition());
const std::string expected = pose([] {
  CartesianPosition p{1, 2, 3, 0.5, 0.25, 0.125};
  p.elbow = 0.75;
  return p;
}());
struct PostureReply {
  const char* reply;
  int code;
  std::string pose;
};

// A number reply becomes the code itself (-1, 0, -50501) with a default pose, so even 0 yields no
// pose; 2.5, text, an array, null, or an object whose trans holds a non-number all give 257.
const PostureReply kPostureReplies[] = {
    {R"({"trans": [1, 2, 3], "rot": [0.5, 0.25, 0.125], "elb": 0.75})", 0, expected},
    {"-1", -1, zero},
    {"0", 0, zero},
    {"-50501", -50501, zero},
    {R"("x")", 257, zero},
    {"[1, 2, 3]", 257, zero},
    {"null", 257, zero},
    {"2.5", 257, zero},
    {R"({"trans": [1, "x", 3], "rot": [1, 2, 3]})", 257, zero},
};

using PostureReplyTest = RowTest<PostureReply>;

// Only sys.posture is scripted, so only the endInRef path is exercised by these rows.
TEST_P(PostureReplyTest, PostureRepliesGiveAPoseOrACode) {
  const PostureReply& c = GetParam();
  command().script(Form::get, "sys.posture", Behaviour::reply(parseJson(c.reply)).times(1));
  std::error_code ec;
  const CartesianPosition read = robot().cartPosture(CoordinateType::endInRef, ec);
  EXPECT_EQ(ec.value(), c.code);
  EXPECT_EQ(pose(read), c.pose);
}

INSTANTIATE_TEST_SUITE_P(Each, PostureReplyTest, ::testing::ValuesIn(kPostureReplies),
                         [](const auto& info) { return rowName(info.index, info.param.reply); });

// One snapshot key gets an odd reply while the other four answer from the simulator's state; check
// receives the list and the resulting code and holds every expectation of its row.
struct SnapshotMember {
  const char* name;
  const char* key;
  const char* reply;
  std::function<void(const StateList&, int)> check;
};

const SnapshotMember kSnapshotMembers[] = {
    {"extra joints", "sys.rt.jnt_pos", "[1, 2, 3, 4, 5, 6, 7, 8]",
     [](const StateList& l, int code) {
       EXPECT_EQ(code, 0);
       // Eight joints are cut to the seven of this arm, with code 0.
       EXPECT_EQ(l.joint_pos, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
     }},
    {"short joints", "sys.rt.jnt_pos", "[1, 2, 3, 4, 5, 6]",
     [](const StateList& l, int code) {
       // Fewer than seven joints fails the whole snapshot with 261: the joints become seven zeros,
       // and signals and override stay empty and zero even though their keys answered.
       EXPECT_EQ(code, 261);
       EXPECT_EQ(l.joint_pos, std::vector<double>(7, 0.0));
       EXPECT_TRUE(l.digital_signals.empty());
       EXPECT_EQ(l.speed_override, 0.0);
     }},
    {"joints as text", "sys.rt.jnt_pos", R"("x")",
     [](const StateList& l, int code) {
       // Text in place of the joints fails the same way, with 261, whereas jointPos alone gives
       // 257 for it.
       EXPECT_EQ(code, 261);
       EXPECT_EQ(l.joint_pos, std::vector<double>(7, 0.0));
     }},
    {"signals in name order, odd ones left out", "device.io",
     R"({"DI": {"DI0_2": 1, "DI0_10": 0, "DI0_3": "on"}, "DO": 5, "AI": {"AI0_1": true, "AI0_0": 2.5},
         "AO": {"AO0_0": [1]}})",
     [](const StateList& l, int code) {
       // Names sort as strings, so DI0_10 comes before DI0_2; "on", a bool among the analog
       // inputs, an array in AO and a non-object DO are all dropped without an error.
       EXPECT_EQ(code, 0);
       EXPECT_EQ(l.digital_signals, (std::vector<std::pair<std::string, bool>>{{"DI0_10", false}, {"DI0_2", true}}));
       EXPECT_EQ(l.analog_signals, (std::vector<std::pair<std::string, double>>{{"AI0_0", 2.5}}));
     }},
    {"io as a code", "device.io", "-1",
     [](const StateList& l, int code) {
       // A number in place of the I/O object leaves both lists empty and does not become the code.
       EXPECT_EQ(code, 0);
       EXPECT_TRUE(l.digital_signals.empty());
       EXPECT_TRUE(l.analog_signals.empty());
     }},
    {"mode other", "sys.mode", R"("manual")",
     [](const StateList& l, int) { EXPECT_EQ(l.operation_mode, OperateMode::manual); }},
    {"mode not text", "sys.mode", "1",
     [](const StateList& l, int) { EXPECT_EQ(l.operation_mode, OperateMode::manual); }},
    {"override text", "project.run_param", R"({"override": "x"})",
     [](const StateList& l, int code) {
       // An override that is not a number reads as 0 and raises no error.
       EXPECT_EQ(code, 0);
       EXPECT_EQ(l.speed_override, 0.0);
     }},
    {"run param a code", "project.run_param", "-2", [](const StateList& l, int) { EXPECT_EQ(l.speed_override, 0.0); }},
    {"posture unreadable", "sys.posture", R"({"trans": [1, "x", 3], "rot": [1, 2, 3]})",
     [](const StateList& l, int code) {
       // An unreadable posture leaves a default pose while the joints still come through with code
       // 0, unlike cartPosture alone, which gives 257.
       EXPECT_EQ(code, 0);
       EXPECT_EQ(pose(l.cart_pos), pose(CartesianPosition()));
       EXPECT_EQ(l.joint_pos.size(), 7u);
     }},
};

using SnapshotMemberTest = RowTest<SnapshotMember>;

TEST_P(SnapshotMemberTest, SnapshotMembersOfOtherKindsAddNothing) {
  const SnapshotMember& c = GetParam();
  command().script(Form::get, c.key, Behaviour::reply(parseJson(c.reply)).times(1));
  std::error_code ec;
  const StateList list = robot().getStateList(ec);
  c.check(list, ec.value());
}

INSTANTIATE_TEST_SUITE_P(Each, SnapshotMemberTest, ::testing::ValuesIn(kSnapshotMembers), ByName());

// A silent key fails the whole snapshot with 263, a reply of the wrong kind with 257, and both
// leave the joints empty rather than seven zeros as in the 261 case.
TEST_F(RobotOpsTest, StateQueryTransportFailuresGiveEmptyResults) {
  useRequestWait(kSilentRequestWait);
  std::error_code ec;
  command().script("sys.mode", Behaviour::silent().times(1));
  const StateList list = robot().getStateList(ec);
  EXPECT_EQ(ec.value(), 263);
  EXPECT_TRUE(list.joint_pos.empty());
  // The silent sys.mode script was used up by the call above, so this call differs only in
  // sys.posture.
  command().script("sys.posture", Behaviour::wrongKind().times(1));
  EXPECT_TRUE(robot().getStateList(ec).joint_pos.empty());
  EXPECT_EQ(ec.value(), 257);

  command().script("sys.rt.jnt_pos", Behaviour::silent().times(1));
  command().script("sys.rt.jnt_trq", Behaviour::wrongKind().times(1));
  command().script("sys.posture", Behaviour::wrongKind().times(1));
  EXPECT_TRUE(robot().jointPos(ec).empty());
  EXPECT_EQ(ec.value(), 263);
  // jointTorque's fixed array cannot be empty, so a failure shows as seven zeros.
  EXPECT_EQ(robot().jointTorque(ec), (std::array<double, 7>{}));
  EXPECT_EQ(ec.value(), 257);
  EXPECT_EQ(pose(robot().cartPosture(CoordinateType::endInRef, ec)), pose(CartesianPosition()));
  EXPECT_EQ(ec.value(), 257);
}

}  // namespace
}  // namespace velmora
