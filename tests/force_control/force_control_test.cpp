/*
 * Drives a six-axis ForceControl_T against a simulated controller and checks what goes over the
 * link and which error code comes back. Table builders pair each call with its expected request
 * key and JSON body, its expected code for edge arguments, or a scripted reply shape and the
 * outputs it should fill. Value-parameterised suites run those tables through the fixture's `fc`,
 * `ec`, `command()` log and `controller` model. Further tests cover link failures, copies and
 * moves, objects with no usable link, and typed tests that repeat the joint-array calls for five
 * and seven axes.
 */
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <type_traits>

#include "common/case_name.h"
#include "fc_fixture.h"
#include "support/link_options.h"

using velmora::ForceControl_T;
using velmora::Frame;
using velmora::FrameType;
using velmora::Load;
using velmora_sim::Behaviour;
using velmora_sim::Form;
using namespace std::chrono_literals;

namespace {

using Six = std::array<double, 6>;
// Written out to sixteen digits so that the expected JSON bodies can repeat exactly the same text
// for the phase argument.
constexpr double kPi = 3.141592653589793;
// Both special values feed the range table, where the expected code depends on which argument
// receives them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One row of the wire table: the call is replayed against `fc` and the request it adds to the log
// is compared with `key` and `body`.
struct Operation {
  const char* name;
  // Takes any ForceControl_T<6>, so the same list can also run against copied-from, moved-from and
  // null-link objects in the copy test.
  std::function<void(ForceControl_T<6>&, std::error_code&)> call;
  // Suffix after "eci.fc."; the test prepends that prefix before comparing with the recorded key.
  const char* key;
  const char* body;  // JSON of the value under the key
};

// Every operation once with fixed arguments, and what the controller must receive.
std::vector<Operation> everyOperation() {
  // Distinct values in each slot, so a reordered or dropped element in the sent array changes the
  // JSON and fails the match.
  const Six six{0.5, 1, 1.5, 2, 2.5, 3};
  const Frame frame({0.1, 0.2, 0.3}, {0.4, 0.5, 0.6});
  // Order matters to the checks after the loop: fcStart comes before fcStop, so the controller
  // ends up not running, and restartOverlay is the last overlay call.
  return {
      {"fcInit base", [](auto& f, auto& ec) { f.fcInit(FrameType::baseFrame, ec); }, "init", R"({"frame":"base"})"},
      {"fcStart", [](auto& f, auto& ec) { f.fcStart(ec); }, "start", "null"},
      {"fcStop", [](auto& f, auto& ec) { f.fcStop(ec); }, "stop", "null"},
      {"setControlType", [](auto& f, auto& ec) { f.setControlType(1, ec); }, "set",
       R"({"cmd":"control_type","param":{"type":"cart"}})"},
      {"setLoad",
       [](auto& f, auto& ec) {
         // The three Load arguments appear on the wire as mass, cog and inertia, in that order.
         f.setLoad(Load(1.5, {0.1, 0.2, 0.3}, {4, 5, 6}), ec);
       },
       "set", R"({"cmd":"load","param":{"load":{"mass":1.5,"cog":[0.1,0.2,0.3],"inertia":[4,5,6]}}})"},
      {"setCartesianStiffness", [=](auto& f, auto& ec) { f.setCartesianStiffness(six, ec); }, "set",
       R"({"cmd":"cart_stiff","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setCartesianNullspaceStiffness", [](auto& f, auto& ec) { f.setCartesianNullspaceStiffness(2.5, ec); }, "set",
       R"({"cmd":"cart_ns_stiff","param":{"value":2.5}})"},
      {"setCartesianDesiredForce", [=](auto& f, auto& ec) { f.setCartesianDesiredForce(six, ec); }, "set",
       R"({"cmd":"cart_force","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointStiffness", [=](auto& f, auto& ec) { f.setJointStiffness(six, ec); }, "set",
       R"({"cmd":"joint_stiff","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointDesiredTorque", [=](auto& f, auto& ec) { f.setJointDesiredTorque(six, ec); }, "set",
       R"({"cmd":"joint_trq","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setForceCondition", [=](auto& f, auto& ec) { f.setForceCondition(six, true, 2.5, ec); }, "set",
       R"({"cmd":"force_cond","param":{"values":[0.5,1,1.5,2,2.5,3],"inside":true,"timeout":2.5}})"},
      {"setTorqueCondition", [=](auto& f, auto& ec) { f.setTorqueCondition(six, false, 600.0, ec); }, "set",
       R"({"cmd":"torque_cond","param":{"values":[0.5,1,1.5,2,2.5,3],"inside":false,"timeout":600}})"},
      {"setPoseBoxCondition",
       [=](auto& f, auto& ec) {
         // The box is sent scaled by 1000: 0.5 becomes 500 and -0.25 becomes -250, while the
         // frame's trans and rot pass through unchanged.
         f.setPoseBoxCondition(frame, {0.5, 1.0, -0.25, 0.25, 0.0, 2.0}, true, 1.0, ec);
       },
       "set",
       R"({"cmd":"posbox_cond","param":{"values":[500,1000,-250,250,0,2000],
           "frame":{"trans":[0.1,0.2,0.3],"rot":[0.4,0.5,0.6]},"inside":true,"timeout":1}})"},
      {"waitCondition", [](auto& f, auto& ec) { f.waitCondition(ec); }, "cond", R"({"cmd":"wait"})"},
      {"fcMonitor", [](auto& f, auto& ec) { f.fcMonitor(false, ec); }, "monitor",
       R"({"cmd":"monitor","param":{"enable":false}})"},
      {"setCartesianMaxVel", [=](auto& f, auto& ec) { f.setCartesianMaxVel(six, ec); }, "monitor",
       R"({"cmd":"cart_vel_max","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setCartesianControlMaxVel",
       [](auto& f, auto& ec) {
         // Every value stays within the per-slot limits in rangeCases (at most 3 in the first
         // three slots and 10 in the last three), so the call is accepted.
         f.setCartesianControlMaxVel({3, 0, 1, 10, 3.5, 0}, ec);
       },
       "monitor", R"({"cmd":"cart_ctrl_max_vel","param":{"values":[3,0,1,10,3.5,0]}})"},
      {"setCartesianControlMaxWrench", [=](auto& f, auto& ec) { f.setCartesianControlMaxWrench(six, ec); }, "monitor",
       R"({"cmd":"cart_ctrl_max_wrench","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointMaxVel", [=](auto& f, auto& ec) { f.setJointMaxVel(six, ec); }, "monitor",
       R"({"cmd":"joint_vel_max","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointMaxMomentum", [=](auto& f, auto& ec) { f.setJointMaxMomentum(six, ec); }, "monitor",
       R"({"cmd":"joint_momentum_max","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointMaxEnergy", [=](auto& f, auto& ec) { f.setJointMaxEnergy(six, ec); }, "monitor",
       R"({"cmd":"joint_energy_max","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointControlMaxVel", [=](auto& f, auto& ec) { f.setJointControlMaxVel(six, ec); }, "monitor",
       R"({"cmd":"jnt_ctrl_max_vel","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setJointControlMaxTorque", [=](auto& f, auto& ec) { f.setJointControlMaxTorque(six, ec); }, "monitor",
       R"({"cmd":"jnt_ctrl_max_torque","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setFcGain", [=](auto& f, auto& ec) { f.setFcGain(six, ec); }, "monitor",
       R"({"cmd":"gain_value","param":{"values":[0.5,1,1.5,2,2.5,3]}})"},
      {"setFriction",
       [](auto& f, auto& ec) {
         // Zero and one bracket the accepted friction range, which rangeCases bounds at 1.
         f.setFriction({0, 0.1, 0.2, 0.3, 0.4, 1}, ec);
       },
       "monitor", R"({"cmd":"friction","param":{"values":[0,0.1,0.2,0.3,0.4,1]}})"},
      {"setSineOverlay", [](auto& f, auto& ec) { f.setSineOverlay(2, 1e6, 1e6, kPi, 10, ec); }, "set",
       R"({"cmd":"sine_overlay","param":{"values":[2,1e6,1e6,3.141592653589793,10]}})"},
      {"setLissajousOverlay", [](auto& f, auto& ec) { f.setLissajousOverlay(1, 20, 5, 0.5, 0.25, kPi, ec); }, "set",
       R"({"cmd":"lissajous_overlay","param":{"values":[1,20,5,0.5,0.25,3.141592653589793]}})"},
      {"startOverlay", [](auto& f, auto& ec) { f.startOverlay(ec); }, "overlay", R"({"cmd":"start"})"},
      {"stopOverlay", [](auto& f, auto& ec) { f.stopOverlay(ec); }, "overlay", R"({"cmd":"stop"})"},
      {"pauseOverlay", [](auto& f, auto& ec) { f.pauseOverlay(ec); }, "overlay", R"({"cmd":"pause"})"},
      {"restartOverlay", [](auto& f, auto& ec) { f.restartOverlay(ec); }, "overlay", R"({"cmd":"restart"})"},
      {"getEndTorque",
       [](auto& f, auto& ec) {
         // The outputs are zeroed locals; this row only checks the request, not what gets filled
         // in.
         std::array<double, 6> joint{}, external{};
         std::array<double, 3> torque{}, force{};
         f.getEndTorque(FrameType::world, joint, external, torque, force, ec);
       },
       "end_torque.ref_world", "null"},
  };
}

// Each operation against the controller model, which answers -1 for any request whose shape
// differs from the wire description; the recorded key and body are compared as JSON.
TEST_F(ForceControlTest, EveryOperationSendsItsKeyAndBody) {
  // The fixture's own construction of `fc` must already have sent exactly one announcement with
  // payload 0, before any operation runs.
  ASSERT_EQ(command().log().count("eci.fc.set_callback"), 1u);
  EXPECT_THAT(lastPayload("eci.fc.set_callback"), JsonIs("0"));
  for (const Operation& op : everyOperation()) {
    SCOPED_TRACE(op.name);
    // Snapshot of the log size, so that each operation is checked for adding exactly one request
    // regardless of what came before.
    const std::size_t before = command().log().size();
    op.call(fc, ec);
    EXPECT_EQ(ec.value(), 0);
    // ASSERT rather than EXPECT: without exactly one new request, `back()` below would belong to
    // another operation.
    ASSERT_EQ(command().log().size(), before + 1);
    const velmora_sim::Request request = command().log().all().back();
    EXPECT_EQ(request.key, std::string("eci.fc.") + op.key);
    // Only keys that start with "end_torque" are reads (Form::get); every other key is sent as a
    // command.
    EXPECT_EQ(request.form, std::string(op.key).rfind("end_torque", 0) == 0 ? Form::get : Form::command);
    EXPECT_THAT(request.payload, JsonIs(op.body));
  }
  EXPECT_EQ(controller.frame(), "base");
  EXPECT_FALSE(controller.running());
  EXPECT_EQ(controller.overlay(), "restart");
  // Confirms that the model stored the scaled box values (500 for 0.5), not the raw arguments.
  EXPECT_THAT(controller.setting("posbox_cond")["values"], JsonIs("[500,1000,-250,250,0,2000]"));

  // Frame names and the control type's other value.
  const std::pair<FrameType, const char*> frames[] = {{FrameType::world, "world"},
                                                      {FrameType::flange, "flange"},
                                                      {FrameType::tool, "tool"},
                                                      {FrameType::wobj, "wobj"},
                                                      {FrameType::path, "path"},
                                                      {FrameType::rail, "world"},
                                                      {static_cast<FrameType>(42), "world"}};
  // rail and an out-of-range value 42 both expect "world", so fcInit falls back to world for any
  // type other than the five named ones.
  for (const auto& [type, name] : frames) {
    fc.fcInit(type, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(controller.frame(), name);
  }
  fc.setControlType(0, ec);
  EXPECT_THAT(controller.setting("control_type"), JsonIs(R"({"type":"joint"})"));
}

// The model fills each frame's end torque from a base of 0, 100 or 200: joint slots base+0…5,
// external slot 5 base+15, force base+20…22, torque base+30…32. For flange that is joint {100…105}
// and torque {130,131,132}.
TEST_F(ForceControlTest, EndTorqueIsReadFromTheFramesKey) {
  std::array<double, 6> joint{}, external{};
  std::array<double, 3> torque{}, force{};
  const std::pair<FrameType, double> frames[] = {
      {FrameType::world, 0}, {FrameType::flange, 100}, {FrameType::tool, 200}};
  for (const auto& [type, base] : frames) {
    fc.getEndTorque(type, joint, external, torque, force, ec);
    ASSERT_FALSE(ec) << ec.value();
    EXPECT_EQ(joint, (std::array<double, 6>{base, base + 1, base + 2, base + 3, base + 4, base + 5}));
    EXPECT_EQ(external[5], base + 15);
    EXPECT_EQ(force, (std::array<double, 3>{base + 20, base + 21, base + 22}));
    EXPECT_EQ(torque, (std::array<double, 3>{base + 30, base + 31, base + 32}));
  }
  // FrameType::tool is read from the key ending in ref_tcp, and the single loop pass over tool
  // makes the count exactly one.
  EXPECT_EQ(command().log().count("eci.fc.end_torque.ref_tcp"), 1u);
}

using F = ForceControl_T<6>;

// One row for the parameterised range suite: the call and the code it must give, where 0 means
// accepted and sent.
struct RangeCase {
  const char* what;
  std::function<void(F&, std::error_code&)> call;
  int code;
};

// Accepted rows sit on each limit and refused rows just past it. 258 marks an argument outside its
// range, 259 a non-finite value where no range applies, and 260 the frame case.
std::vector<RangeCase> rangeCases() {
  const Frame frame({1, 2, 3}, {0, 0, 0});
  // A default-constructed Frame with only pos[0] set; the setPoseBoxCondition row that uses it
  // expects 260.
  Frame matrixOnly;
  matrixOnly.pos[0] = 1;
  // Together with 1e300 it shows that joint maximum velocity has no finite upper bound; only
  // infinity is refused.
  constexpr double huge = std::numeric_limits<double>::max();
  // Arrays written with fewer initialisers are zero-filled by the language, so {kNaN} means NaN in
  // slot 0 and zeros after it.
  return {
      {"type 0", [](F& f, auto& ec) { f.setControlType(0, ec); }, 0},
      {"type 2", [](F& f, auto& ec) { f.setControlType(2, ec); }, 258},
      {"type -1", [](F& f, auto& ec) { f.setControlType(-1, ec); }, 258},
      {"timeout 1", [](F& f, auto& ec) { f.setForceCondition({}, true, 1.0, ec); }, 0},
      {"timeout 600", [](F& f, auto& ec) { f.setTorqueCondition({}, true, 600.0, ec); }, 0},
      {"timeout 0.5", [](F& f, auto& ec) { f.setForceCondition({}, true, 0.5, ec); }, 258},
      {"timeout 600.5", [](F& f, auto& ec) { f.setTorqueCondition({}, true, 600.5, ec); }, 258},
      {"timeout NaN", [](F& f, auto& ec) { f.setForceCondition({}, true, kNaN, ec); }, 258},
      {"timeout inf", [=](F& f, auto& ec) { f.setPoseBoxCondition(frame, {}, true, kInf, ec); }, 258},
      {"range NaN", [](F& f, auto& ec) { f.setForceCondition({kNaN}, true, 1.0, ec); }, 259},
      {"box inf", [=](F& f, auto& ec) { f.setPoseBoxCondition(frame, {kInf}, true, 1.0, ec); }, 259},
      {"matrix frame", [=](F& f, auto& ec) { f.setPoseBoxCondition(matrixOnly, {}, true, 1.0, ec); }, 260},
      {"gain 0 and 60",
       [](F& f, auto& ec) {
         f.setFcGain({0, 60, 0, 60, 0, 60}, ec);
       },
       0},
      {"gain 60.5",
       [](F& f, auto& ec) {
         f.setFcGain({0, 0, 60.5, 0, 0, 0}, ec);
       },
       258},
      {"gain -0.1",
       [](F& f, auto& ec) {
         f.setFcGain({-0.1, 0, 0, 0, 0, 0}, ec);
       },
       258},
      {"gain NaN",
       [](F& f, auto& ec) {
         f.setFcGain({0, 0, 0, 0, 0, kNaN}, ec);
       },
       258},
      {"joint vel 1e300",
       [](F& f, auto& ec) {
         f.setJointMaxVel({1e300, huge}, ec);
       },
       0},
      {"joint vel inf",
       [](F& f, auto& ec) {
         f.setJointMaxVel({0, kInf}, ec);
       },
       258},
      {"momentum -1", [](F& f, auto& ec) { f.setJointMaxMomentum({-1}, ec); }, 258},
      {"energy NaN", [](F& f, auto& ec) { f.setJointMaxEnergy({kNaN}, ec); }, 258},
      {"cart vel inf", [](F& f, auto& ec) { f.setCartesianMaxVel({kInf}, ec); }, 258},
      {"ctrl vel 3.5 at 3",
       [](F& f, auto& ec) {
         // The Cartesian control velocity limit depends on the slot: 3.5 is accepted in slot 3 but
         // refused in slot 0, and 10.5 is refused in slot 5.
         f.setCartesianControlMaxVel({3, 3, 3, 3.5, 10, 10}, ec);
       },
       0},
      {"ctrl vel 3.5 at 0", [](F& f, auto& ec) { f.setCartesianControlMaxVel({3.5}, ec); }, 258},
      {"ctrl vel 10.5 at 5",
       [](F& f, auto& ec) {
         f.setCartesianControlMaxVel({0, 0, 0, 0, 0, 10.5}, ec);
       },
       258},
      {"ctrl vel NaN at 4",
       [](F& f, auto& ec) {
         f.setCartesianControlMaxVel({0, 0, 0, 0, kNaN}, ec);
       },
       258},
      {"wrench 1000",
       [](F& f, auto& ec) {
         f.setCartesianControlMaxWrench({1000, 1000, 1000, 1000, 1000, 1000}, ec);
       },
       0},
      {"wrench 1000.5",
       [](F& f, auto& ec) {
         f.setCartesianControlMaxWrench({0, 0, 0, 0, 1000.5}, ec);
       },
       258},
      {"joint ctrl vel 10",
       [](F& f, auto& ec) {
         f.setJointControlMaxVel({10, 10}, ec);
       },
       0},
      {"joint ctrl vel 10.01", [](F& f, auto& ec) { f.setJointControlMaxVel({10.01}, ec); }, 258},
      {"joint torque 1000.5", [](F& f, auto& ec) { f.setJointControlMaxTorque({1000.5}, ec); }, 258},
      {"friction 1",
       [](F& f, auto& ec) {
         f.setFriction({1, 1, 1, 1, 1, 1}, ec);
       },
       0},
      {"friction 1.1", [](F& f, auto& ec) { f.setFriction({1.1}, ec); }, 258},
      {"sine line -1", [](F& f, auto& ec) { f.setSineOverlay(-1, 0, 0, 0, 0, ec); }, 258},
      {"sine line 3", [](F& f, auto& ec) { f.setSineOverlay(3, 0, 0, 0, 0, ec); }, 258},
      {"sine phase 3.2", [](F& f, auto& ec) { f.setSineOverlay(0, 0, 0, 3.2, 0, ec); }, 258},
      {"sine phase NaN", [](F& f, auto& ec) { f.setSineOverlay(0, 0, 0, kNaN, 0, ec); }, 258},
      {"sine bias 10.5", [](F& f, auto& ec) { f.setSineOverlay(0, 0, 0, 0, 10.5, ec); }, 258},
      {"sine amplitude NaN", [](F& f, auto& ec) { f.setSineOverlay(0, kNaN, 0, 0, 0, ec); }, 259},
      {"sine frequency inf", [](F& f, auto& ec) { f.setSineOverlay(0, 0, kInf, 0, 0, ec); }, 259},
      {"lissajous ends", [](F& f, auto& ec) { f.setLissajousOverlay(2, 20, 5, 0, 0, kPi, ec); }, 0},
      {"lissajous plane 3", [](F& f, auto& ec) { f.setLissajousOverlay(3, 0, 0, 0, 0, 0, ec); }, 258},
      {"lissajous amp 20.5", [](F& f, auto& ec) { f.setLissajousOverlay(0, 0, 0, 20.5, 0, 0, ec); }, 258},
      {"lissajous freq NaN", [](F& f, auto& ec) { f.setLissajousOverlay(0, 0, kNaN, 0, 0, 0, ec); }, 258},
      {"lissajous phase 3.2", [](F& f, auto& ec) { f.setLissajousOverlay(0, 0, 0, 0, 0, 3.2, ec); }, 258},
      {"stiffness NaN", [](F& f, auto& ec) { f.setCartesianStiffness({kNaN}, ec); }, 259},
      {"nullspace inf", [](F& f, auto& ec) { f.setCartesianNullspaceStiffness(-kInf, ec); }, 259},
      {"force NaN",
       [](F& f, auto& ec) {
         f.setCartesianDesiredForce({0, kNaN}, ec);
       },
       259},
      {"joint stiffness inf", [](F& f, auto& ec) { f.setJointStiffness({kInf}, ec); }, 259},
      {"joint torque NaN", [](F& f, auto& ec) { f.setJointDesiredTorque({kNaN}, ec); }, 259},
      {"load NaN", [](F& f, auto& ec) { f.setLoad(Load(kNaN, {}, {}), ec); }, 259},
  };
}

// googletest calls this to print the parameter in failure messages, instead of dumping the
// struct's bytes.
void PrintTo(const RangeCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

// Inherits the fixture, so each row gets a fresh `fc`, `ec` and command log.
class ForceControlRanges : public ForceControlTest, public ::testing::WithParamInterface<RangeCase> {};

// Refused arguments give their code and send nothing; the values at each end are sent.
TEST_P(ForceControlRanges, RefuseWhatIsOutsideAndNaN) {
  const RangeCase& c = GetParam();
  const std::size_t before = command().log().size();
  c.call(fc, ec);
  EXPECT_EQ(ec.value(), c.code);
  // A refused argument must add no request at all, and an accepted one exactly one.
  EXPECT_EQ(command().log().size(), before + (c.code == 0 ? 1 : 0));
}

// Test names come from each row's `what`, passed through caseName.
INSTANTIATE_TEST_SUITE_P(Arguments, ForceControlRanges, ::testing::ValuesIn(rangeCases()),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

// A frame without an end-torque key: nothing sent, the outputs as they were.
TEST_F(ForceControlTest, AFrameWithoutAnEndTorqueKeySendsNothing) {
  // Sentinel sevens: if any refused call wrote to an output, the sum checked below would differ
  // from 28.
  std::array<double, 6> joint{7, 7, 7, 7, 7, 7}, external = joint;
  std::array<double, 3> torque{7, 7, 7}, force = torque;
  const std::size_t before = command().log().size();
  for (FrameType type :
       {FrameType::baseFrame, FrameType::wobj, FrameType::path, FrameType::rail, static_cast<FrameType>(-1)}) {
    fc.getEndTorque(type, joint, external, torque, force, ec);
    EXPECT_EQ(ec.value(), 259);
  }
  EXPECT_EQ(command().log().size(), before);
  // 7 + 7 + 7 + 7 = 28, so none of the four outputs was touched by any of the five refused reads.
  EXPECT_EQ(joint[0] + external[5] + torque[0] + force[2], 28);
}

// A reply to script for every command key, and the code each operation must turn it into.
struct Reply {
  const char* text;  // null: the form member itself of the wrong kind
  int code;
};

// Integer-valued numbers, including 7.0, become the code itself. null, {} and an object with an
// integral "error" also become a code. Fractions, 4294967296 (too large for 32 bits), strings,
// booleans, arrays and a non-integral "error" give 257.
const Reply kReplies[] = {
    {"0", 0},
    {"-41400", -41400},
    {"7.0", 7},
    // Neither a code nor an object: no verdict at all.
    {"1.5", 257},
    {"4294967296", 257},
    {R"("text")", 257},
    {"true", 257},
    {"null", 0},
    {"[1]", 257},
    {"{}", 0},
    {R"({"error":0})", 0},
    {R"({"error":-3})", -3},
    {R"({"error":"x"})", 257},
    {R"({"error":1.5})", 257},
    {R"({"error":null})", 257},
    {R"({"error":[1]})", 257},
    {R"({"error":4294967296})", 257},
    {nullptr, 257},
};

// googletest uses this to print the row; a null text prints as "wrong kind".
void PrintTo(const Reply& c, std::ostream* out) { *out << velmora_test::caseName(c.text ? c.text : "wrong kind"); }

class ForceControlReplies : public ForceControlTest, public ::testing::WithParamInterface<Reply> {};

// Whatever comes back under each key: a code, never a throw out of a noexcept operation.
TEST_P(ForceControlReplies, EveryKindGivesACode) {
  // Each key gets its own scripted reply below, so every one of the listed operations sees the
  // same reply row.
  const Reply& r = GetParam();
  // One operation per key; every other operation shares the reply check of its key.
  const std::pair<const char*, std::function<void()>> keys[] = {
      {"eci.fc.init", [&] { fc.fcInit(FrameType::tool, ec); }},
      {"eci.fc.start", [&] { fc.fcStart(ec); }},
      {"eci.fc.stop", [&] { fc.fcStop(ec); }},
      {"eci.fc.set", [&] { fc.setForceCondition({}, true, 3.0, ec); }},
      {"eci.fc.monitor", [&] { fc.setFriction({}, ec); }},
      {"eci.fc.overlay", [&] { fc.pauseOverlay(ec); }},
      {"eci.fc.cond", [&] { fc.waitCondition(ec); }},
  };
  for (const auto& [key, call] : keys) {
    SCOPED_TRACE(key);
    // times(1) limits the scripted reply to the single request that `call()` makes next.
    command().script(key, (r.text ? Behaviour::reply(parseJson(r.text)) : Behaviour::wrongKind()).times(1));
    call();
    EXPECT_EQ(ec.value(), r.code);
  }
  // The construction request drops whatever comes back.
  command().script("eci.fc.set_callback",
                   (r.text ? Behaviour::reply(parseJson(r.text)) : Behaviour::wrongKind()).times(1));
  // The constructor's announcement gets the scripted reply, yet the fcStart after it must still
  // succeed, which shows that construction ignores the answer.
  ForceControl_T<6> another(link);
  another.fcStart(ec);
  EXPECT_FALSE(ec);
}

INSTANTIATE_TEST_SUITE_P(Replies, ForceControlReplies, ::testing::ValuesIn(kReplies), [](const auto& info) {
  return velmora_test::rowName(info.index, info.param.text ? info.param.text : "wrong kind");
});

// A scripted end-torque reply, the code it must give, and how many outputs it fills before parsing
// stops.
struct TorqueReply {
  const char* reply;  // null: the form member itself of the wrong kind
  int code;
  // Counted in reading order, so 2 means joint and external were written but force and torque kept
  // their sentinel nines.
  int filled;  // outputs written, in reading order: joint, external, force, torque
};

// Six values whose first and last (1 and 6) are what the shape test looks for in joint[0] and
// external[5].
const std::string six = "[1,2,3,4,5,6]";
const std::string both = R"({"joint":)" + six + R"(,"external":)" + six;
// kTorqueReplies keeps c_str() pointers into these strings, so they must be defined before that
// table and never modified.
const std::string strings[] = {
    both + R"(,"cart":{"force":[1,2,3]}})",
    both + R"(,"cart":{"force":[1,2,3],"torque":[1,2,3,4]}})",
    both + R"(,"cart":5})",
    both + R"(,"cart":{"force":[1,2],"torque":[1,2,3]}})",
    R"({"joint":)" + six + R"(,"external":[1,2,3,4,5,"6"]})",
};

// A bare number is taken as the code (5 gives 5), but 0, null and {} give 261 because no data came
// back. A four-element torque is still accepted with code 0, and a wrong-kind "cart" gives 257
// after two outputs are written.
const TorqueReply kTorqueReplies[] = {
    {"5", 5, 0},
    {"0", 261, 0},
    {"null", 261, 0},
    {"{}", 261, 0},
    {R"("x")", 257, 0},
    {"[1,2]", 257, 0},
    {"true", 257, 0},
    {"2.5", 257, 0},
    {R"({"joint":[1,2,3,4,5]})", 261, 0},
    {R"({"joint":[1,2,3,4,5,null]})", 261, 0},
    {R"({"joint":"x"})", 261, 0},
    {strings[0].c_str(), 261, 3},
    {strings[1].c_str(), 0, 4},
    {strings[2].c_str(), 257, 2},
    {strings[3].c_str(), 261, 2},
    {strings[4].c_str(), 261, 1},
    {nullptr, 257, 0},
};

void PrintTo(const TorqueReply& c, std::ostream* out) {
  *out << velmora_test::caseName(c.reply ? c.reply : "wrong kind");
}

class EndTorqueReplies : public ForceControlTest, public ::testing::WithParamInterface<TorqueReply> {};

// Every output starts at 9, a value no reply contains, so each comparison shows exactly whether
// that output was written.
TEST_P(EndTorqueReplies, OfEveryShape) {
  const TorqueReply& c = GetParam();
  const char* key = "eci.fc.end_torque.ref_flange";
  // Scripted for the get form of the flange key, the only request FrameType::flange makes.
  command().script(Form::get, key, (c.reply ? Behaviour::reply(parseJson(c.reply)) : Behaviour::wrongKind()).times(1));
  std::array<double, 6> joint{}, external{};
  joint.fill(9);
  external.fill(9);
  std::array<double, 3> torque{9, 9, 9}, force{9, 9, 9};
  fc.getEndTorque(FrameType::flange, joint, external, torque, force, ec);
  EXPECT_EQ(ec.value(), c.code);
  // Writing is all or nothing for each output: joint[0] is 1 exactly when the joint array was
  // read, and so on along the reading order.
  EXPECT_EQ(joint[0] == 1, c.filled >= 1);
  EXPECT_EQ(external[5] == 6, c.filled >= 2);
  EXPECT_EQ(force[2] == 3, c.filled >= 3);
  EXPECT_EQ(torque[2] == 3, c.filled >= 4);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EndTorqueReplies, ::testing::ValuesIn(kTorqueReplies), [](const auto& info) {
  return velmora_test::rowName(info.index, info.param.reply ? info.param.reply : "wrong kind");
});

// 263 is expected when a request gets no answer within the link's wait, and 256 once the link is
// stopped, for commands and reads alike.
TEST_F(ForceControlTest, LinkTroubleGivesTheLinksCode) {
  {
    // Only the announcement, whose outcome is dropped, and the silent start wait on it.
    const auto link = connectedLink(address(), withRequestWait(100ms));
    ForceControl_T<6> fc(link);
    command().script("eci.fc.start", Behaviour::silent().times(1));
    fc.fcStart(ec);
    EXPECT_EQ(ec.value(), 263);
  }
  // Stops the fixture's link, not the 100 ms one, which went out of scope with its block.
  link->stop();
  fc.fcStop(ec);
  EXPECT_EQ(ec.value(), 256);
  std::array<double, 6> joint{};
  std::array<double, 3> torque{}, force{};
  fc.getEndTorque(FrameType::tool, joint, joint, torque, force, ec);
  EXPECT_EQ(ec.value(), 256);
}

// Only an object built from a link announces itself; copies and moves send nothing, and what
// was moved from owns nothing.
TEST_F(ForceControlTest, CopiesAndMovesSendNothingAndAMovedFromObjectGives255) {
  // Neither the copy nor the move sends anything, so after `assigned` the announcement count is 2:
  // the fixture's `fc` and `assigned`.
  ForceControl_T<6> copy(fc);
  ForceControl_T<6> moved(std::move(copy));
  ForceControl_T<6> assigned(link);
  // Two announcements so far: the fixture's `fc` and `assigned`, since `copy` and `moved` sent
  // nothing.
  EXPECT_EQ(controller.callbacks(), 2);
  assigned = fc;
  assigned = std::move(moved);
  // `copy` was moved from, so this copies an object that holds no link.
  ForceControl_T<6> copyOfEmpty(copy);  // NOLINT(bugprone-use-after-move): the point
  ForceControl_T<6> emptyByAssignment(link);
  emptyByAssignment = copyOfEmpty;
  ForceControl_T<6> fromNullLink(nullptr);
  // Only emptyByAssignment(link) adds an announcement; the null-link object sends none, which
  // brings the count to 3.
  EXPECT_EQ(controller.callbacks(), 3);

  const std::size_t sent = command().log().size();
  // Every operation on each of the five objects without a link must give 255 and send nothing.
  for (ForceControl_T<6>* empty : {&copy, &moved, &copyOfEmpty, &emptyByAssignment, &fromNullLink}) {
    for (const Operation& op : everyOperation()) {
      ec = std::error_code();
      op.call(*empty, ec);
      EXPECT_EQ(ec.value(), 255) << op.name;
    }
  }
  // None of the five objects' calls reached the log.
  EXPECT_EQ(command().log().size(), sent);
  // `assigned` took over `moved`, which still held the link copied from `fc`, so it can still
  // send.
  assigned.fcStart(ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(command().log().size(), sent + 1);
}

// Construction over an unconnected link still succeeds, but the first request fails with 256.
TEST_F(ForceControlTest, AnUnconnectedLinkStillYieldsAnObject) {
  auto unconnected = std::make_shared<velmora::internal::XService>();
  ForceControl_T<7> seven(unconnected);
  seven.setJointStiffness({1, 2, 3, 4, 5, 6, 7}, ec);
  EXPECT_EQ(ec.value(), 256);
}

template <typename Axes>
class ForceControlAxes : public SimTest {};
using AxisCounts =
    ::testing::Types<std::integral_constant<unsigned short, 5>, std::integral_constant<unsigned short, 7>>;
// Runs once with five axes and once with seven.
TYPED_TEST_SUITE(ForceControlAxes, AxisCounts);

// The controller model refuses joint arrays of another length, so a success is the right count.
TYPED_TEST(ForceControlAxes, JointArraysHaveOneValuePerJoint) {
  constexpr unsigned short N = TypeParam::value;
  // The model is built for N joints and refuses arrays of any other length, so a code of 0 shows
  // that N values went out.
  velmora_sim::ForceControlModel controller(N);
  controller.install(this->command());
  ForceControl_T<N> fc(connectedLink(this->address()));
  std::array<double, N> values{};
  values.fill(0.5);
  std::error_code ec;
  const std::function<void()> calls[] = {[&] { fc.setJointStiffness(values, ec); },
                                         [&] { fc.setJointDesiredTorque(values, ec); },
                                         [&] { fc.setJointMaxVel(values, ec); },
                                         [&] { fc.setJointMaxMomentum(values, ec); },
                                         [&] { fc.setJointMaxEnergy(values, ec); },
                                         [&] { fc.setJointControlMaxVel(values, ec); },
                                         [&] { fc.setJointControlMaxTorque(values, ec); },
                                         [&] { fc.setFcGain(values, ec); },
                                         [&] { fc.setFriction(values, ec); }};
  for (const auto& call : calls) {
    call();
    EXPECT_EQ(ec.value(), 0);
  }
  std::array<double, N> joint{}, external{};
  std::array<double, 3> torque{}, force{};
  fc.getEndTorque(FrameType::world, joint, external, torque, force, ec);
  EXPECT_FALSE(ec);
  // The model fills joint slot i with i and external slot i with i+10: for N = 5, joint[4] is 4
  // and external[4] is 14.
  EXPECT_EQ(joint[N - 1], N - 1);
  EXPECT_EQ(external[N - 1], N + 9);
}

}  // namespace
