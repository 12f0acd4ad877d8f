/*
 * Checks the motion encoding helpers against fixed expectations. requestBody turns a list of move
 * or wait commands into the JSON body the controller receives, and rotTypeName names each circle
 * rotation type. cartesianWithOffsetToJson leaves out offsets of unrecognised type, and
 * checkCommands returns a code for each list it would refuse. Each table row holds either its
 * builder or its already computed result, and the parameterized suites hand the rows to gtest one
 * by one, naming each case after its row.
 */
#include "motion_control/motion_encoding.h"
#include "common/case_name.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/json_match.h"

using namespace velmora;
using namespace velmora::internal;
using namespace std::chrono_literals;

namespace {

// Six values, read as translation then rotation: the bodies show them as "trans":[0.1,0.2,0.3] and
// "rot":[3.0,0.0,1.5], with the elbow at 0.0 when it is not set.
const CartesianPosition kTarget{0.1, 0.2, 0.3, 3.0, 0.0, 1.5};
const CartesianPosition kAux{0.4, 0.5, 0.6, 3.1, 0.1, 1.6};
// These are key-value fragments with no braces. They are spliced into the expected bodies wherever
// a position carries no offset, conf or external values.
const char* const kTargetJson = R"("elb":0.0,"rot":[3.0,0.0,1.5],"trans":[0.1,0.2,0.3])";
const char* const kAuxJson = R"("elb":0.0,"rot":[3.1,0.1,1.6],"trans":[0.4,0.5,0.6])";

// Every offset in this file shares this frame, so each expected "offset" object reads
// "trans":[0.01,0.02,0.03] and "rot":[0.0,0.0,0.5]; only its "type" text changes.
CartesianPosition::Offset offset(CartesianPosition::Offset::Type type) {
  CartesianPosition::Offset o;
  o.type = type;
  o.frame = Frame({0.01, 0.02, 0.03}, {0.0, 0.0, 0.5});
  return o;
}

template <typename T>
std::function<Json::Value()> body(std::vector<T> commands) {
  // The commands are captured by copy, and requestBody runs only when the test calls build, so an
  // encoding failure belongs to its own case.
  return [commands] { return requestBody(commands); };
}

struct Golden {
  const char* name;
  std::function<Json::Value()> build;
  std::string expected;
};

// The commands whose bodies are checked, each built as a caller would.
std::vector<Golden> goldenBodies() {
  // Six joints and then one external value come out as a single seven-entry "point" array. Speed
  // 500 and zone 0 come out as 0.5 and 0.0, and a jointSpeed of 0.0 still yields "jnt_speed".
  JointPosition joints({1, 2, 3, 4, 5, 6});
  joints.external = {7};
  MoveAbsJCommand absj(joints, 500, 0);
  absj.jointSpeed = 0.0;

  // The three conf values are padded with zeros to eight, and elbow, externals and customInfo each
  // get their own key. With speed and zone at -1 and a negative jointSpeed, the body carries
  // "traj":null.
  CartesianPosition withConf = kTarget;
  withConf.confData = {1, -1, 0};
  withConf.external = {0.25};
  withConf.elbow = 0.5;
  MoveJCommand moveJ(withConf, -1, -1);
  moveJ.targetOffset = offset(CartesianPosition::Offset::Type::offs);
  moveJ.jointSpeed = -0.5;
  moveJ.customInfo = "pick";

  // rotSpeed passes unscaled (30 becomes 30.0), while speed 500 and zone 250 become 0.5 and 0.25;
  // relTool is written "reltool".
  MoveLCommand moveL(kTarget, 500, 250);
  moveL.rotSpeed = 30;
  moveL.targetOffset = offset(CartesianPosition::Offset::Type::relTool);

  // With speed and zone at -1 and the other speeds untouched, the "traj" key is left out entirely,
  // unlike moveJ, where it is present as null.
  MoveLCommand bare(kTarget, -1, -1);

  // The auxiliary offset goes inside "aux"; the target has no offset here and shows none.
  MoveCCommand moveC(kTarget, kAux, 100, 10);
  moveC.auxOffset = offset(CartesianPosition::Offset::Type::offs);

  auto circle = [](MoveCFCommand::RotType type) {
    MoveCFCommand cf(kTarget, kAux, 360, 100, 10);
    cf.rotType = type;
    return cf;
  };

  // Radius 0.05, step 0.01, angle 720 and direction true form the "spiral" object, and speed 200
  // becomes 0.2. No zone is given and the body shows 0.0, while rotSpeed 1.5 passes unscaled.
  MoveSPCommand spiral(kTarget, 0.05, 0.01, 720, true, 200);
  spiral.rotSpeed = 1.5;

  // Wait time is written in seconds, cut to whole milliseconds rather than rounded: 1500 µs gives
  // 0.001 and 999 µs gives 0.0. A single command is the body itself; two or more go into "path" in
  // list order.
  return {
      {"absj joints then externals", body(std::vector{absj}),
       R"({"point":[1.0,2.0,3.0,4.0,5.0,6.0,7.0],"traj":{"jnt_speed":0.0,"speed":0.5,"zone":0.0}})"},
      {"movej offs, conf, negative joint speed: traj null", body(std::vector{moveJ}),
       R"({"custom":"pick","point":{"conf":[1.0,-1.0,0.0,0.0,0.0,0.0,0.0,0.0],"elb":0.5,"external":[0.25],)"
       R"("offset":{"rot":[0.0,0.0,0.5],"trans":[0.01,0.02,0.03],"type":"offs"},"rot":[3.0,0.0,1.5],)"
       R"("trans":[0.1,0.2,0.3]},"traj":null})"},
      {"movel reltool", body(std::vector{moveL}),
       R"({"point":{"elb":0.0,"offset":{"rot":[0.0,0.0,0.5],"trans":[0.01,0.02,0.03],"type":"reltool"},)"
       R"("rot":[3.0,0.0,1.5],"trans":[0.1,0.2,0.3]},"traj":{"rot_speed":30.0,"speed":0.5,"zone":0.25}})"},
      {"all speeds -1: no traj", body(std::vector{bare}), std::string(R"({"point":{)") + kTargetJson + "}}"},
      {"movec aux offset of its own", body(std::vector{moveC}),
       std::string(R"({"aux":{"elb":0.0,"offset":{"rot":[0.0,0.0,0.5],"trans":[0.01,0.02,0.03],"type":"offs"},)") +
           R"("rot":[3.1,0.1,1.6],"trans":[0.4,0.5,0.6]},"point":{)" + kTargetJson +
           R"(},"traj":{"speed":0.1,"zone":0.01}})"},
      {"movecf rot_axis", body(std::vector{circle(MoveCFCommand::RotType::rotAxis)}),
       std::string(R"({"aux":{)") + kAuxJson + R"(},"circle":{"angle":360.0,"rot_type":"rot_axis"},"point":{)" +
           kTargetJson + R"(},"traj":{"speed":0.1,"zone":0.01}})"},
      {"movesp", body(std::vector{spiral}),
       std::string(R"({"point":{)") + kTargetJson +
           R"(},"spiral":{"angle":720.0,"dir":true,"radius":0.05,"step":0.01},)"
           R"("traj":{"rot_speed":1.5,"speed":0.2,"zone":0.0}})"},
      {"wait 1.5 s", [] { return requestBody(std::vector{MoveWaitCommand(1500ms)}); }, R"({"time":1.5})"},
      {"wait 1.5 ms", [] { return requestBody(std::vector{MoveWaitCommand(1500us)}); }, R"({"time":0.001})"},
      {"wait under 1 ms", [] { return requestBody(std::vector{MoveWaitCommand(999us)}); }, R"({"time":0.0})"},
      {"two commands: path in list order", body(std::vector{bare, moveL}),
       std::string(R"({"path":[{"point":{)") + kTargetJson + R"(}},)" +
           R"({"point":{"elb":0.0,"offset":{"rot":[0.0,0.0,0.5],"trans":[0.01,0.02,0.03],"type":"reltool"},)"
           R"("rot":[3.0,0.0,1.5],"trans":[0.1,0.2,0.3]},"traj":{"rot_speed":30.0,"speed":0.5,"zone":0.25}}]})"},
  };
}

void PrintTo(const Golden& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class GoldenBodies : public ::testing::TestWithParam<Golden> {};

// Each command type and each rule of the body, as the controller receives it.
TEST_P(GoldenBodies, AsTheControllerReceivesThem) { EXPECT_THAT(GetParam().build(), JsonIs(GetParam().expected)); }

// gtest rejects generated names that repeat or hold characters other than letters, digits and
// underscores, so every row name must stay distinct after caseName.
INSTANTIATE_TEST_SUITE_P(MotionEncoding, GoldenBodies, ::testing::ValuesIn(goldenBodies()),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

struct RotTypeName {
  int value;
  const char* name;
};

// A value outside 0 to 2, here 7, comes back as "const_pose", the same name as 0.
const RotTypeName kRotTypeNames[] = {{0, "const_pose"}, {1, "rot_axis"}, {2, "fixed_axis"}, {7, "const_pose"}};

void PrintTo(const RotTypeName& c, std::ostream* out) { *out << "type" + std::to_string(c.value); }

class RotTypeNames : public ::testing::TestWithParam<RotTypeName> {};

TEST_P(RotTypeNames, NameEachType) {
  const auto& [value, name] = GetParam();
  EXPECT_STREQ(rotTypeName(static_cast<MoveCFCommand::RotType>(value)), name) << value;
}

INSTANTIATE_TEST_SUITE_P(MotionEncoding, RotTypeNames, ::testing::ValuesIn(kRotTypeNames),
                         [](const auto& info) { return "type" + std::to_string(info.param.value); });

}  // namespace

// Both the none type and a value outside the enumerators leave the "offset" key out of the
// position JSON.
TEST(MotionEncoding, OffsetOfUnknownTypeIsNotSent) {
  CartesianPosition::Offset odd = offset(CartesianPosition::Offset::Type::none);
  EXPECT_FALSE(cartesianWithOffsetToJson(kTarget, odd).isMember("offset"));
  odd.type = static_cast<CartesianPosition::Offset::Type>(5);
  EXPECT_FALSE(cartesianWithOffsetToJson(kTarget, odd).isMember("offset"));
}

namespace {

// What may not leave: lists of the wrong length, numbers JSON cannot carry, poses that exist
// only as a matrix (they would go out as the zero pose).
struct Refusal {
  const char* name;
  std::error_code ec;
  int expected;
};

// The check's verdict on each list, taken as the table is built.
std::vector<Refusal> refusals() {
  // Any non-finite double anywhere in a command makes the check answer 259.
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // Sixteen values give a position that exists only as a matrix. Wherever such a position would be
  // sent, the check answers 260.
  const CartesianPosition matrix{1, 0, 0, 0.1, 0, 1, 0, 0.2, 0, 0, 1, 0.3, 0, 0, 0, 1};
  // Each helper builds a command that passes the check, applies one edit and wraps it in a
  // one-element list, so a row's verdict comes from that edit alone.
  auto movel = [](auto&& edit) {
    MoveLCommand m(kTarget, 100, 10);
    edit(m);
    return std::vector{m};
  };
  auto movec = [](auto&& edit) {
    MoveCFCommand m(kTarget, kAux, 90, 100, 10);
    edit(m);
    return std::vector{m};
  };
  auto spiral = [](auto&& edit) {
    MoveSPCommand m(kTarget, 0.1, 0.01, 90, false, 100);
    edit(m);
    return std::vector{m};
  };
  JointPosition joints({0, 0, nan, 0, 0, 0});
  // Length is refused at 0 and at 101 but accepted at 100. The sign of a value is not checked
  // (speed -5 passes), nor is the all-zero six-value pose; only finiteness and the matrix form
  // are. A matrix offset of type none passes because it is never sent, and the last row shows that
  // every command in the list is checked.
  return {
      {"empty", checkCommands(std::vector<MoveLCommand>{}), 259},
      {"101 commands", checkCommands(std::vector<MoveLCommand>(101, MoveLCommand(kTarget, 1, 1))), 259},
      {"100 commands", checkCommands(std::vector<MoveLCommand>(100, MoveLCommand(kTarget, 1, 1))), 0},
      {"negative finite speed passes", checkCommands(movel([](auto& m) { m.speed = -5; })), 0},
      {"zero pose from six values passes", checkCommands(movel([](auto& m) { m.target = CartesianPosition(); })), 0},
      {"nan target", checkCommands(movel([&](auto& m) { m.target.trans[1] = nan; })), 259},
      {"inf elbow", checkCommands(movel([&](auto& m) { m.target.elbow = inf; })), 259},
      {"nan external", checkCommands(movel([&](auto& m) {
         m.target.external = {1, nan};
       })),
       259},
      {"nan speed", checkCommands(movel([&](auto& m) { m.speed = nan; })), 259},
      {"inf zone", checkCommands(movel([&](auto& m) { m.zone = -inf; })), 259},
      {"nan rotation speed", checkCommands(movel([&](auto& m) { m.rotSpeed = nan; })), 259},
      {"nan offset", checkCommands(movel([&](auto& m) { m.targetOffset.frame.rpy[0] = nan; })), 259},
      {"nan joint", checkCommands(std::vector{MoveAbsJCommand(joints, 1, 1)}), 259},
      {"nan joint speed", checkCommands(std::vector{[&] {
         MoveAbsJCommand m(JointPosition({0, 0}), 1, 1);
         m.jointSpeed = nan;
         return m;
       }()}),
       259},
      {"nan angle", checkCommands(movec([&](auto& m) { m.angle = nan; })), 259},
      {"nan aux", checkCommands(movec([&](auto& m) { m.aux.rpy[2] = nan; })), 259},
      {"nan radius", checkCommands(spiral([&](auto& m) { m.radius = nan; })), 259},
      {"inf radius step", checkCommands(spiral([&](auto& m) { m.radiusStep = inf; })), 259},
      {"matrix target", checkCommands(movel([&](auto& m) { m.target = matrix; })), 260},
      {"matrix aux", checkCommands(movec([&](auto& m) { m.aux = matrix; })), 260},
      {"matrix offset sent", checkCommands(movel([&](auto& m) {
         m.targetOffset = {CartesianPosition::Offset::Type::offs, matrix};
       })),
       260},
      {"matrix offset of type none is not sent", checkCommands(movel([&](auto& m) {
         m.targetOffset = {CartesianPosition::Offset::Type::none, matrix};
       })),
       0},
      {"second command decides", checkCommands(std::vector{MoveLCommand(kTarget, 1, 1), MoveLCommand(matrix, 1, 1)}),
       260},
  };
}

void PrintTo(const Refusal& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class CheckRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(CheckRefusals, Code) { EXPECT_EQ(GetParam().ec.value(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(MotionEncoding, CheckRefusals, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace
