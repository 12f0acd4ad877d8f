// What the frame operations send, and the round trips through the simulator's stored frames,
// tool set and soft limits.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "robot/robot_fixture.h"

namespace velmora {
namespace {

using velmora_sim::Behaviour;
using velmora_sim::Form;

// NaN and infinity have no form in standard JSON, so the last test puts one of them into each
// operation that sends numbers and expects nothing to go out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The toolset shared by the "set toolset" row and the round trip. Changing a number here means
// changing the expected JSON in that row, where both frames show an empty "name" because none is
// given.
Toolset sampleToolset() {
  Toolset t;
  t.load = Load(1.5, {0.01, 0.02, 0.03}, {0.1, 0.2, 0.3});
  t.end = Frame({{0.1, 0.0, 0.2}}, {{0.0, 0.5, 1.0}});
  t.ref = Frame({{1.0, 2.0, 3.0}}, {{-0.5, 0.0, 0.25}});
  return t;
}
// -1..-7 and 1..7.
std::array<double[2], 7> sampleLimits() {
  std::array<double[2], 7> limits{};
  // Row i gets -1 - i and 1 + i, so row 0 is (-1, 1) and row 6 is (-7, 7), the lower and upper
  // arrays the "soft limits" row expects.
  for (int i = 0; i < 7; ++i) {
    limits[i][0] = -1.0 - i;
    limits[i][1] = 1.0 + i;
  }
  return limits;
}

// Three 7-value points that the "calibrate tool" row expects to be sent in this order as the
// nested "points" arrays.
const std::vector<std::array<double, 7>> points = {
    {1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0.5}, {7, 6, 5, 4, 3, 2, 1}};
// Each row gives the call, the form and key it must use, and the payload expected. Reads send
// null, and setSoftLimit with the flag alone sends empty "lower" and "upper" arrays. The nominal
// DH row adds "func": "std", while the full one sends only type and key.
const RequestCase kFrameRequests[] = {
    {"base frame", [](auto& r, auto& ec) { r.baseFrame(ec); }, Form::get, "ix.coord.base_in_world", "null"},
    {"set base frame",
     [](auto& r, auto& ec) {
       // The first brace list becomes "trans" and the second becomes "rot" in the payload.
       r.setBaseFrame(Frame({{1, 2, 3}}, {{0.1, 0.2, 0.3}}), ec);
     },
     Form::set, "ix.coord.base_in_world", R"({"trans": [1, 2, 3], "rot": [0.1, 0.2, 0.3]})"},
    {"toolset", [](auto& r, auto& ec) { r.toolset(ec); }, Form::get, "ix.coord.toolset", "null"},
    {"set toolset", [](auto& r, auto& ec) { r.setToolset(sampleToolset(), ec); }, Form::set, "ix.coord.toolset",
     R"({"load": {"mass": 1.5, "cog": [0.01, 0.02, 0.03], "inertia": [0.1, 0.2, 0.3]},
         "end": {"trans": [0.1, 0, 0.2], "rot": [0, 0.5, 1], "name": ""},
         "ref": {"trans": [1, 2, 3], "rot": [-0.5, 0, 0.25], "name": ""}})"},
    {"calibrate tool",
     [](auto& r, auto& ec) {
       // The fourth argument shows up as "held" and the trailing list as "aux".
       r.calibrateFrame(FrameType::tool, points, true, ec, {1, 2, 3});
     },
     Form::command, "utils.calibrate_frame",
     R"({"type": "tool", "held": true, "aux": [1, 2, 3],
         "points": [[1, 2, 3, 4, 5, 6, 7], [0, 0, 0, 0, 0, 0, 0.5], [7, 6, 5, 4, 3, 2, 1]]})"},
    {"soft limit",
     [](auto& r, auto& ec) {
       // getSoftLimit fills its array argument; only the request it sends is checked here.
       std::array<double[2], 7> l{};
       r.getSoftLimit(l, ec);
     },
     Form::get, "safety.soft_limit", "null"},
    {"soft limit flag only", [](auto& r, auto& ec) { r.setSoftLimit(true, ec); }, Form::command, "safety.soft_limit",
     R"({"enable": true, "lower": [], "upper": []})"},
    {"soft limits", [](auto& r, auto& ec) { r.setSoftLimit(false, ec, sampleLimits()); }, Form::command,
     "safety.soft_limit",
     R"({"enable": false, "lower": [-1, -2, -3, -4, -5, -6, -7], "upper": [1, 2, 3, 4, 5, 6, 7]})"},
    {"nominal DH", [](auto& r, auto& ec) { r.getRobotCfg_DHparam(true, ec); }, Form::command, "cfg.get",
     R"({"type": "json", "key": "KINEMATICS.DH_PARAMS", "func": "std"})"},
    {"full DH", [](auto& r, auto& ec) { r.getRobotCfg_DHparam(false, ec); }, Form::command, "cfg.get",
     R"({"type": "json", "key": "KINEMATICS.DH_PARAMS_ALL"})"},
};

using FrameRequestTest = RowTest<RequestCase>;

TEST_P(FrameRequestTest, EachFrameOperationSendsItsKeyAndPayload) { expectSendsItsRequest(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Each, FrameRequestTest, ::testing::ValuesIn(kFrameRequests), ByName());

// The base frame reads back as six numbers, translation first and rotation after, matching what
// was set.
TEST_F(RobotOpsTest, BaseFrameAndToolsetComeBackAsSet) {
  std::error_code ec;
  robot().setBaseFrame(Frame({{0.5, -0.25, 1.0}}, {{0.0, 0.1, 3.0}}), ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(robot().baseFrame(ec), (std::array<double, 6>{0.5, -0.25, 1.0, 0.0, 0.1, 3.0}));
  EXPECT_FALSE(ec);

  const Toolset sent = sampleToolset();
  robot().setToolset(sent, ec);
  ASSERT_FALSE(ec);
  const Toolset back = robot().toolset(ec);
  EXPECT_FALSE(ec);
  // The members are compared one by one; frame names are not part of this comparison.
  EXPECT_EQ(back.load.mass, sent.load.mass);
  EXPECT_EQ(back.load.cog, sent.load.cog);
  EXPECT_EQ(back.load.inertia, sent.load.inertia);
  EXPECT_EQ(back.end.trans, sent.end.trans);
  EXPECT_EQ(back.end.rpy, sent.end.rpy);
  EXPECT_EQ(back.ref.trans, sent.ref.trans);
  EXPECT_EQ(back.ref.rpy, sent.ref.rpy);
}

// Soft limits on a collaborative and an industrial arm: N pairs each way, the flag alone with
// the largest double as the first lower limit.
template <class Robot, int N>
void softLimitRoundTrip(Robot& robot, velmora_sim::RobotFrames& frames) {
  std::array<double[2], N> limits{};
  // Row i is (-0.5(i+1), 0.25(i+1)): row 0 is (-0.5, 0.25) and row 6 on the seven-axis arm is
  // (-3.5, 1.75). Every pair differs, so a shifted or swapped pair fails.
  for (int i = 0; i < N; ++i) {
    limits[i][0] = -0.5 * (i + 1);
    limits[i][1] = 0.25 * (i + 1);
  }
  std::error_code ec;
  robot.setSoftLimit(true, ec, limits);
  ASSERT_FALSE(ec);
  std::array<double[2], N> back{};
  // getSoftLimit returns the enable flag, which is true after the call above.
  EXPECT_TRUE(robot.getSoftLimit(back, ec));
  EXPECT_FALSE(ec);
  for (int i = 0; i < N; ++i) {
    EXPECT_EQ(back[i][0], limits[i][0]) << i;
    EXPECT_EQ(back[i][1], limits[i][1]) << i;
  }
  std::array<double[2], N> sentinel{};
  sentinel[0][0] = std::numeric_limits<double>::max();
  sentinel[0][1] = kNaN;  // ignored with the sentinel: nothing but the flag is sent
  robot.setSoftLimit(false, ec, sentinel);
  ASSERT_FALSE(ec);
  // The flag now reads false, while the stored pairs are still those of the first call. The last
  // pair still matches, and the simulator's "lower" array keeps N entries.
  EXPECT_FALSE(robot.getSoftLimit(back, ec));
  EXPECT_FALSE(ec);
  EXPECT_EQ(back[N - 1][1], limits[N - 1][1]) << "the limits stay";
  EXPECT_EQ(frames.softLimit()["lower"].size(), static_cast<unsigned>(N));
}

// The seven-axis case runs on the fixture's own robot.
TEST_F(RobotOpsTest, SoftLimitsComeBackAsSet) { softLimitRoundTrip<OstraMaxRobot, 7>(robot(), sim().frames()); }

TEST_F(RobotSimTest, SoftLimitsOfAnIndustrialArm) {
  // The arm is switched to six axes and six pairs are stored before the StandardRobot is built, so
  // the round trip runs against six-entry limits from the start.
  sim().setInfo(arm(6, "industrial"));
  Json::Value six = parseJson(R"({"enable": false, "lower": [0, 0, 0, 0, 0, 0], "upper": [1, 1, 1, 1, 1, 1]})");
  sim().frames().setSoftLimit(six);
  StandardRobot robot(address(), address());
  softLimitRoundTrip<StandardRobot, 6>(robot, sim().frames());
}

TEST_F(RobotOpsTest, FullDhParametersFallBackToTheNominalSet) {
  // Only the nominal set is stored, with an empty full set. Asking for the full set makes two
  // cfg.get requests, the second for the nominal key without "func", and returns [1, 2, 3.5].
  sim().frames().setDhParameters(parseJson("[1, 2, 3.5]"), Json::Value());
  std::error_code ec;
  EXPECT_EQ(robot().getRobotCfg_DHparam(false, ec), (std::vector<double>{1, 2, 3.5}));
  EXPECT_FALSE(ec);
  const auto requests = command().log().withKey("cfg.get");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_THAT(requests[1].payload, JsonIs(R"({"type": "json", "key": "KINEMATICS.DH_PARAMS"})"));
  // Clearing the log here lets the count below see only the request made by the next read.
  command().log().clear();
  // The nominal set asked for is never asked again, whatever it holds.
  sim().frames().setDhParameters(Json::Value(), Json::Value());
  // With both sets empty, the nominal read gives an empty vector and 257 after a single cfg.get.
  EXPECT_TRUE(robot().getRobotCfg_DHparam(true, ec).empty());
  EXPECT_EQ(ec.value(), 257);
  EXPECT_EQ(command().log().count("cfg.get"), 1u);
}

template <int N>
std::vector<std::array<double, N>> somePoints(std::size_t count) {
  std::vector<std::array<double, N>> points(count);
  // Point i has all N values equal to 0.1 * i, so three points hold 0, 0.1 and 0.2.
  for (std::size_t i = 0; i < count; ++i) points[i].fill(0.1 * static_cast<double>(i));
  return points;
}

// Which frame types and point counts are calibrated, on a 7- and a 4-axis arm: the refused
// ones send nothing; the others send N numbers per point.
template <class Robot, int N>
void calibrationMatrix(Robot& robot, velmora_sim::CommandService& command) {
  // Accepted pairs are base with 6 points, tool with 3, 4 or 6, and wobj and rail with 3. World,
  // flange, path and the value 9 are refused whatever the count.
  const struct {
    FrameType type;
    std::size_t count;
    const char* name;  // null: refused
  } cases[] = {
      {FrameType::baseFrame, 6, "base"}, {FrameType::baseFrame, 3, nullptr},      {FrameType::tool, 3, "tool"},
      {FrameType::tool, 4, "tool"},      {FrameType::tool, 5, nullptr},           {FrameType::tool, 6, "tool"},
      {FrameType::wobj, 3, "wobj"},      {FrameType::wobj, 4, nullptr},           {FrameType::rail, 3, "rail"},
      {FrameType::rail, 0, nullptr},     {FrameType::world, 3, nullptr},          {FrameType::flange, 6, nullptr},
      {FrameType::path, 3, nullptr},     {static_cast<FrameType>(9), 3, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.type)) + " with " + std::to_string(c.count));
    command.log().clear();
    std::error_code ec;
    // held is false and no aux is passed, which the payload checks below expect as false and [0,
    // 0, 0].
    const FrameCalibrationResult result = robot.calibrateFrame(c.type, somePoints<N>(c.count), false, ec);
    if (c.name == nullptr) {
      // A refusal gives 259, a default result and an empty log.
      EXPECT_EQ(ec.value(), 259);
      EXPECT_EQ(result.frame.trans, (std::array<double, 3>{}));
      EXPECT_EQ(command.log().size(), 0u);
      continue;
    }
    EXPECT_FALSE(ec) << ec.value();
    // Every accepted case gets the same calibration answer from the simulator.
    EXPECT_EQ(result.frame.trans, (std::array<double, 3>{0.1, 0.2, 0.3}));
    EXPECT_EQ(result.frame.rpy, (std::array<double, 3>{0, 0, 1.5}));
    EXPECT_EQ(result.errors, (std::array<double, 3>{0.001, 0.002, 0.003}));
    const auto records = command.log().withKey("utils.calibrate_frame");
    ASSERT_EQ(records.size(), 1u);
    const Json::Value& p = records[0].payload;
    EXPECT_EQ(p["type"].asString(), c.name);
    EXPECT_THAT(p["aux"], JsonIs("[0, 0, 0]"));
    EXPECT_THAT(p["held"], JsonIs("false"));
    ASSERT_EQ(p["points"].size(), c.count);
    // c.count - 1 cannot wrap here, since every accepted case has at least three points and the
    // rail row with zero points is refused above.
    EXPECT_EQ(p["points"][static_cast<Json::ArrayIndex>(c.count - 1)].size(), static_cast<unsigned>(N));
  }
}

TEST_F(RobotOpsTest, CalibrationTakesTheTypesAndPointCountsTheControllerKnows) {
  calibrationMatrix<OstraMaxRobot, 7>(robot(), command());
}

TEST_F(RobotSimTest, CalibrationOnAFourAxisArm) {
  sim().setInfo(arm(4, "industrial"));
  Sorn4Robot robot(address());
  command().log().clear();
  // The same table runs with four numbers per point.
  calibrationMatrix<Sorn4Robot, 4>(robot, command());
}

TEST_F(RobotOpsTest, ValuesThatCannotBeSentAreRefusedWithNothingSent) {
  // Each bad value is a single entry: an infinite upper limit for joint 3, a NaN in the last
  // point's seventh value, and a NaN inertia.
  std::array<double[2], 7> limits{};
  limits[3][1] = kInf;
  auto points = somePoints<7>(3);
  points[2][6] = kNaN;
  Toolset toolset = sampleToolset();
  toolset.load.inertia[2] = kNaN;
  OstraMaxRobot& r = robot();
  const std::function<void(std::error_code&)> calls[] = {
      [&](auto& ec) {
        r.setBaseFrame(Frame({{0, kNaN, 0}}, {{0, 0, 0}}), ec);
      },
      [&](auto& ec) {
        r.setBaseFrame(Frame({{0, 0, 0}}, {{0, 0, -kInf}}), ec);
      },
      [&](auto& ec) { r.setToolset(toolset, ec); },
      [&](auto& ec) { r.setSoftLimit(true, ec, limits); },
      [&](auto& ec) { r.calibrateFrame(FrameType::tool, points, true, ec); },
      [&](auto& ec) {
        r.calibrateFrame(FrameType::wobj, somePoints<7>(3), true, ec, {0, kInf, 0});
      },
  };
  // Each of the six calls must give 259, and the log check after the loop shows that none of them
  // sent anything.
  for (std::size_t i = 0; i < std::size(calls); ++i) {
    SCOPED_TRACE(i);
    std::error_code ec;
    calls[i](ec);
    EXPECT_EQ(ec.value(), 259);
  }
  EXPECT_EQ(command().log().size(), 0u);
}

}  // namespace
}  // namespace velmora
