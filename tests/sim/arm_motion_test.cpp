// The simulated arm's paths and its timeline on a clock of the test's own: where each command
// takes the arm, how long it takes, and how pause, continue, reset, the override and jogs
// change that.
#include <gmock/gmock.h>

#include <json/value.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "support/json_match.h"
#include "velmora_sim/arm_timeline.h"
#include "velmora_sim/state_layout.h"

namespace {

using velmora_sim::ArmTimeline;
using velmora_sim::arm::Joints;
using velmora_sim::arm::Path;
using Clock = ArmTimeline::Clock;
using namespace std::chrono_literals;

constexpr double kPi = 3.141592653589793;
// Seven distinct values, so a test can tell which one moved; the Cartesian cases below read them
// as x, y, z, three rotations and elb, since a move.jc to trans [0.1, 0.2, 0.5] ends at {0.1, 0.2,
// 0.5, 0.4, ...}.
const Joints kStart = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};

Path begun(const std::string& key, const std::string& body, const Joints& from = kStart) {
  Path path = Path::command(key, parseJson(body));
  path.begin(from, 0.2);
  return path;
}

// Fails on any difference in size, and otherwise on any element more than 1e-9 from the expected
// one.
MATCHER_P(Near, expected, "") {
  if (arg.size() != expected.size()) return false;
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (std::abs(arg[i] - expected[i]) > 1e-9) return false;
  }
  return true;
}

// end is what path.at(1) must give and seconds what duration() must give; what names the case in
// the test output.
struct CommandCase {
  const char* what;
  const char* key;
  const char* body;
  Joints end;
  double seconds;
};

// Worked durations: joint 0 goes 0.4 rad at speed 0.4, so 1.0 s, and the ninth value past seven
// joints is dropped; jnt_speed 2 moves joint 6 by 1.0 rad in 0.5 s, in place of speed 0.4; at
// speed 1 the 0.1 m line needs 0.1 s, but 1.0 rad at rot_speed 0.5 needs 2.0 s, and the longer one
// wins. Each case expecting 0 s ends where it began: bodies that are malformed or lack a point or
// aux point, a replay, and a target so far away it cannot be timed.
const CommandCase kCommandCases[] = {
    {"joints at their speed read per radian",
     "move.j",
     R"({"point": [0.5, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 9], "traj": {"speed": 0.4}})",
     {0.5, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7},
     1.0},
    {"a joint speed of their own",
     "move.j",
     R"({"point": [0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.7], "traj": {"speed": 0.4, "jnt_speed": 2}})",
     {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 1.7},
     0.5},
    {"fewer joints leave the rest", "move.j", R"({"point": [0.3]})", {0.3, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}, 1.0},
    {"a pose reached by joints",
     "move.jc",
     R"({"point": {"trans": [0.1, 0.2, 0.5], "rot": [0.4, 0.5, 0.6], "elb": 0.7}})",
     {0.1, 0.2, 0.5, 0.4, 0.5, 0.6, 0.7},
     1.0},
    {"a line at the default speed",
     "move.l",
     R"({"point": {"trans": [0.1, 0.2, 0.7], "rot": [0.4, 0.5, 0.6], "elb": 0.7}})",
     {0.1, 0.2, 0.7, 0.4, 0.5, 0.6, 0.7},
     2.0},
    {"a line slowed by its rotation speed",
     "move.l",
     R"({"point": {"trans": [0.2, 0.2, 0.3], "rot": [0.4, 0.5, 1.6], "elb": 0.7}, "traj": {"speed": 1, "rot_speed": 0.5}})",
     {0.2, 0.2, 0.3, 0.4, 0.5, 1.6, 0.7},
     2.0},
    {"a turn on the spot",
     "move.l",
     R"({"point": {"trans": [0.1, 0.2, 0.3], "rot": [0.4, 0.5, 1.1], "elb": 0.7}})",
     {0.1, 0.2, 0.3, 0.4, 0.5, 1.1, 0.7},
     1.0},
    {"an offset in the base",
     "move.l",
     R"({"point": {"trans": [0.1, 0.2, 0.3], "rot": [0.4, 0.5, 0.6], "elb": 0.7, "offset": {"type": "offs", "trans": [0, 0, 0.2], "rot": [0, 0, 0]}}})",
     {0.1, 0.2, 0.5, 0.4, 0.5, 0.6, 0.7},
     1.0},
    {"an offset along the tool",
     "move.l",
     R"({"point": {"trans": [0.1, 0.2, 0.3], "rot": [0, 0, 1.5707963267948966], "elb": 0.7, "offset": {"type": "reltool", "trans": [0.2, 0, 0], "rot": [0, 0, 0]}}, "traj": {"speed": 10}})",
     {0.1, 0.4, 0.3, 0, 0, 1.5707963267948966, 0.7},
     0.02},
    {"a wait stands still", "move.wait", R"({"time": 0.25})", kStart, 0.25},
    {"a replay ends at once", "move.replay", R"({"name": "p", "rate": 0.5})", kStart, 0},
    {"no point", "move.l", R"({"traj": {"speed": 1}})", kStart, 0},
    {"a point of texts", "move.j", R"({"point": ["a"]})", kStart, 0},
    {"an arc without its aux point", "move.c", R"({"point": {"trans": [1, 0, 0], "rot": [0, 0, 0]}})", kStart, 0},
    {"a body that is no object", "move.l", "[1, 2]", kStart, 0},
    {"an endless way ends in time", "move.l", R"({"point": {"trans": [1e300, 1e300, 0], "rot": [0, 0, 0]}})", kStart,
     0},
};

// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class ArmPathCommands : public ::testing::TestWithParam<CommandCase> {};

// at() takes the fraction of the path done, so at(0) is the start and at(1) the end.
TEST_P(ArmPathCommands, EndWhereTheySayInTheTimeTheirSpeedGives) {
  const CommandCase& c = GetParam();
  const Path path = begun(c.key, c.body);
  EXPECT_NEAR(path.duration(), c.seconds, 1e-9);
  EXPECT_THAT(path.at(1), Near(c.end));
  EXPECT_THAT(path.at(0), Near(kStart));
}

INSTANTIATE_TEST_SUITE_P(ArmPath, ArmPathCommands, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

TEST(ArmPath, OnlyMotionFollowsTheOverride) {
  EXPECT_FALSE(begun("move.wait", R"({"time": 1})").followsOverride()) << "the override speeds motion, not waiting";
  EXPECT_TRUE(begun("move.l", R"({"point": {"trans": [0, 0, 0], "rot": [0, 0, 0]}})").followsOverride());
}

// Every curve starts at x = 1 on the unit circle round the origin.
TEST(ArmPath, CurvesFollowTheirCircleAndSpiral) {
  const Joints onX = {1, 0, 0, 0, 0, 0, 0};
  const double h = std::sqrt(0.5);
  // A quarter circle.
  const Path arc = begun(
      "move.c",
      R"({"point": {"trans": [0, 1, 0], "rot": [0, 0, 0]}, "aux": {"trans": [0.6, 0.8, 0], "rot": [0, 0, 0]}, "traj": {"speed": 1}})",
      onX);
  // The quarter circle through (0.6, 0.8) is pi/2 long, so at speed 1 it takes pi/2 s, and half
  // way along it stands at 45 degrees, at (h, h).
  EXPECT_NEAR(arc.duration(), kPi / 2, 1e-6);
  EXPECT_THAT(arc.at(0.5), Near(Joints{h, h, 0, 0, 0, 0, 0}));
  EXPECT_THAT(arc.at(1), Near(Joints{0, 1, 0, 0, 0, 0, 0}));
  // Round the same circle, half a turn, the orientation kept.
  const Path circle = begun(
      "move.cf",
      R"({"point": {"trans": [-1, 0, 0], "rot": [0, 0, 1]}, "aux": {"trans": [0, 1, 0], "rot": [0, 0, 0]}, "circle": {"angle": 180, "rot_type": "const_pose"}, "traj": {"speed": 2}})",
      onX);
  // Half a turn of the unit circle is pi long, so at speed 2 it takes pi/2 s. The end keeps
  // rotation 0 instead of the point's rz of 1.
  EXPECT_NEAR(circle.duration(), kPi / 2, 1e-6);
  EXPECT_THAT(circle.at(0.5), Near(Joints{0, 1, 0, 0, 0, 0, 0}));
  EXPECT_THAT(circle.at(1), Near(Joints{-1, 0, 0, 0, 0, 0, 0}));
  // Three points on a line make a straight way.
  const Path flat = begun(
      "move.c",
      R"({"point": {"trans": [3, 0, 0], "rot": [0, 0, 0]}, "aux": {"trans": [2, 0, 0], "rot": [0, 0, 0]}, "traj": {"speed": 1}})",
      onX);
  // From x = 1 to x = 3 is 2 m, so 2 s at speed 1.
  EXPECT_NEAR(flat.duration(), 2, 1e-9);
  // A spiral of two turns round the way up: it starts and ends on the line, longer than it.
  const Path spiral = begun(
      "move.sp",
      R"({"point": {"trans": [1, 0, 1], "rot": [0, 0, 0]}, "spiral": {"radius": 0.1, "step": 0.05, "angle": 720, "dir": true}, "traj": {"speed": 1}})",
      onX);
  EXPECT_THAT(spiral.at(0), Near(onX));
  EXPECT_THAT(spiral.at(1), Near(Joints{1, 0, 1, 0, 0, 0, 0}));
  EXPECT_GT(spiral.duration(), 1.5);
  // 720 degrees is two turns, so the fraction 0.125 is a quarter turn in.
  const Joints quarter = spiral.at(0.125);
  EXPECT_GT(std::hypot(quarter[0] - 1, quarter[1]), 0.05) << "a quarter turn in, the arm is off the line";
}

// rz of pi/2 turns the flange's x onto the base's y, so a jog along the flange's x changes y.
const Joints turned = {0.1, 0.2, 0.3, 0, 0, kPi / 2, 0.7};

struct JogCase {
  const char* what;
  const char* request;
  Joints from;
  Joints end;
  double seconds;
};

// Timings at 0.25 per second for rate 1: 50 mm takes 0.2 s, and 5 degrees takes 5 * pi / 180 /
// 0.25 s; rate 0.5 halves the speed to 0.125 rad/s. Index 7 is past the seven joints, index 6 is
// past the six Cartesian axes, and a request with no rate does not move; each of these ends at
// once where it began.
const JogCase kJogCases[] = {
    {"joint 2 back by 10 degrees",
     R"({"space": 5, "rate": 0.5, "step": 10, "index": 2, "direction": false})",
     kStart,
     {0.1, 0.2, 0.3 - 10 * kPi / 180, 0.4, 0.5, 0.6, 0.7},
     10 * kPi / 180 / 0.125},
    {"x of the base by 50 mm",
     R"({"space": 0, "rate": 1, "step": 50, "index": 0, "direction": true})",
     turned,
     {0.15, 0.2, 0.3, 0, 0, kPi / 2, 0.7},
     0.2},
    {"x of the flange turned to y",
     R"({"space": 1, "rate": 1, "step": 50, "index": 0, "direction": true})",
     turned,
     {0.1, 0.25, 0.3, 0, 0, kPi / 2, 0.7},
     0.2},
    {"rz by 5 degrees",
     R"({"space": 2, "rate": 1, "step": 5, "index": 5, "direction": true})",
     kStart,
     {0.1, 0.2, 0.3, 0.4, 0.5, 0.6 + 5 * kPi / 180, 0.7},
     5 * kPi / 180 / 0.25},
    {"no such joint", R"({"space": 5, "rate": 1, "step": 5, "index": 7, "direction": true})", kStart, kStart, 0},
    {"no such axis", R"({"space": 0, "rate": 1, "step": 5, "index": 6, "direction": true})", kStart, kStart, 0},
    {"no rate", R"({"space": 0, "step": 5, "index": 0, "direction": true})", kStart, kStart, 0},
};

void PrintTo(const JogCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class ArmPathJogs : public ::testing::TestWithParam<JogCase> {};

// Begun with the same 0.2 as the command paths.
TEST_P(ArmPathJogs, MoveByTheirStepInTheirSpace) {
  const JogCase& c = GetParam();
  Path path = Path::jog(parseJson(c.request));
  path.begin(c.from, 0.2);
  EXPECT_THAT(path.at(1), Near(c.end));
  EXPECT_NEAR(path.duration(), c.seconds, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(ArmPath, ArmPathJogs, ::testing::ValuesIn(kJogCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

// A timeline at one tenth of real time on the test's clock.
class ArmTimelineTest : public ::testing::Test {
 protected:
  // Scale 0.1 turns 1 s of motion into 100 ms on the clock.
  ArmTimelineTest() { arm.setTimeScale(0.1, t0); }

  // Numbers each entry in order of appending, and logs when its start and end callbacks run, so a
  // test can compare the whole order.
  void queue(const std::string& key, const std::string& body, Clock::time_point now) {
    const int n = static_cast<int>(appended++);
    arm.append({Path::command(key, parseJson(body)),
                [this, n] { events.push_back("start " + std::to_string(n)); },
                [this, n] { events.push_back("end " + std::to_string(n)); },
                false,
                0,
                {}},
               now);
  }
  // advance only hands back the callbacks that are due; running them here is what makes them show
  // up in events.
  void advance(Clock::time_point now) {
    for (const auto& call : arm.advance(now)) call();
  }
  /// Milliseconds from t0 to when the motion under way is due.
  double due() {
    const auto when = arm.deadline();
    return when ? std::chrono::duration<double, std::milli>(*when - t0).count() : -1;
  }
  // A line from kStart's z of 0.3 to z at the given speed; lineTo(0.4, 0.1) is 0.1 m, so 1 s of
  // motion.
  std::string lineTo(double z, double speed) {
    return R"({"point": {"trans": [0.1, 0.2, )" + std::to_string(z) +
           R"(], "rot": [0.4, 0.5, 0.6], "elb": 0.7}, "traj": {"speed": )" + std::to_string(speed) + "}}";
  }

  // Every time in these tests is an offset from this one instant, so the real clock never gets
  // read again.
  const Clock::time_point t0 = Clock::now();
  ArmTimeline arm{kStart};
  std::vector<std::string> events;
  std::size_t appended = 0;
};

TEST_F(ArmTimelineTest, TheQueueRunsInOrderEachMotionEndingWhenDue) {
  queue("move.l", lineTo(0.4, 0.1), t0);  // 1 s of motion, 100 ms here
  queue("move.wait", R"({"time": 0.5})", t0);
  advance(t0 + 1s);
  EXPECT_TRUE(events.empty()) << "nothing moves before the queue runs";
  EXPECT_FALSE(arm.moving());

  const auto start = t0 + 1s;
  arm.run(start);
  EXPECT_TRUE(arm.moving());
  advance(start);
  EXPECT_EQ(events, (std::vector<std::string>{"start 0"}));
  // The run began at 1000 ms, and the line's 1 s of motion takes 100 ms at this scale.
  EXPECT_NEAR(due(), 1100, 1e-3);
  const auto half = arm.view(start + 50ms);
  EXPECT_NEAR(half.q[2], 0.35, 1e-9);
  // On the clock z changes by 0.05 in 50 ms, yet dq reads 0.1 rather than 1.0.
  EXPECT_NEAR(half.dq[2], 0.1, 1e-6) << "velocities per second of motion";
  EXPECT_NEAR(half.dq[0], 0.0, 1e-9);

  // Come round late: the wait still begins when the line ended.
  advance(start + 130ms);
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0", "start 1"}));
  // The line was due at 1100; the 0.5 s wait, also scaled, adds 50 ms from there rather than from
  // 1130.
  EXPECT_NEAR(due(), 1150, 1e-3);
  EXPECT_NEAR(arm.view(start + 130ms).q[2], 0.4, 1e-12);
  advance(*arm.deadline());
  EXPECT_EQ(events.back(), "end 1");
  EXPECT_FALSE(arm.moving());
  EXPECT_FALSE(arm.deadline());
  EXPECT_THAT(arm.view(start + 1s).q, Near(Joints{0.1, 0.2, 0.4, 0.4, 0.5, 0.6, 0.7}));
}

TEST_F(ArmTimelineTest, HaltKeepsThePlaceRunFinishesTheRestClearDropsIt) {
  queue("move.l", lineTo(0.5, 0.1), t0);  // 2 s of motion, 200 ms here
  queue("move.l", lineTo(0.3, 0.1), t0);
  arm.run(t0);
  advance(t0);
  arm.halt(t0 + 50ms);
  advance(t0 + 50ms);
  EXPECT_FALSE(arm.moving());
  EXPECT_FALSE(arm.deadline());
  const auto halted = arm.view(t0 + 1s);
  // Halted 50 ms into 200 ms, a quarter of the way from 0.3 to 0.5.
  EXPECT_NEAR(halted.q[2], 0.35, 1e-9);
  EXPECT_NEAR(halted.dq[2], 0.0, 1e-12);

  arm.run(t0 + 1s);
  // 0.15 m is left at 0.1 m/s, which is 1.5 s of motion, or 150 ms.
  EXPECT_NEAR(due(), 1150, 1e-3) << "the rest of the way at the same speed";
  advance(*arm.deadline());
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0", "start 1"}));

  arm.clear(t0 + 1s + 200ms);
  advance(t0 + 5s);
  EXPECT_EQ(events.size(), 3u) << "a dropped motion never ends";
  // The second line, from 0.5 back toward 0.3, had run 50 ms (0.05 m) when it was cleared, and the
  // arm stays there.
  EXPECT_NEAR(arm.view(t0 + 5s).q[2], 0.45, 1e-9);
  EXPECT_EQ(arm.queued(), 0u);
}

TEST_F(ArmTimelineTest, TheOverrideSlowsMotionButNoWait) {
  arm.setOverride(0.5, t0);
  queue("move.l", lineTo(0.4, 0.1), t0);
  queue("move.wait", R"({"time": 0.5})", t0);
  arm.run(t0);
  advance(t0);
  // Override 0.5 doubles the line's 100 ms to 200 ms.
  EXPECT_NEAR(due(), 200, 1e-3);
  advance(*arm.deadline());
  // The wait still adds only its 50 ms.
  EXPECT_NEAR(due(), 250, 1e-3);
  // Back to full speed half way through the wait changes nothing of it.
  arm.setOverride(1.0, t0 + 225ms);
  EXPECT_NEAR(due(), 250, 1e-3);
}

TEST_F(ArmTimelineTest, InstantTimeEndsEverythingAtOnceAndAHaltingMotionDropsTheQueue) {
  // Scale 0 ends every motion in the instant it starts.
  arm.setTimeScale(0, t0);
  queue("move.l", lineTo(0.4, 0.1), t0);
  arm.append(
      {Path::command("move.l", parseJson(lineTo(0.9, 0.1))), [this] { events.push_back("failed"); }, {}, true, 0, {}},
      t0);
  queue("move.l", lineTo(0.5, 0.1), t0);
  arm.run(t0);
  advance(t0);
  // The entry appended with true in the fourth place ends the run: its callback logs "failed", the
  // third line never starts, and z stays at 0.4, where the first line left it.
  EXPECT_EQ(events, (std::vector<std::string>{"start 0", "end 0", "failed"}));
  EXPECT_EQ(arm.queued(), 0u);
  EXPECT_FALSE(arm.moving());
  EXPECT_NEAR(arm.view(t0).q[2], 0.4, 1e-12);
}

TEST_F(ArmTimelineTest, AJogMovesByItsStepAndTheInterruptedMotionStartsAgainFromThere) {
  queue("move.l", lineTo(0.5, 0.1), t0);
  arm.run(t0);
  advance(t0);
  // At 100 ms the line is half way, z at 0.4. The jog of 100 mm along base x begins there.
  arm.jog(Path::jog(parseJson(R"({"space": 0, "rate": 1, "step": 100, "index": 0, "direction": true})")), t0 + 100ms);
  EXPECT_FALSE(arm.moving()) << "a jog halts the queue";
  advance(t0 + 100ms);
  EXPECT_NEAR(due(), 140, 1e-3) << "0.1 m at 0.25 m/s";
  // 20 ms into the 40 ms jog, half the 0.1 m.
  EXPECT_NEAR(arm.view(t0 + 120ms).q[0], 0.15, 1e-9);
  advance(*arm.deadline());
  EXPECT_FALSE(arm.deadline());
  EXPECT_THAT(arm.view(t0 + 1s).q, Near(Joints{0.2, 0.2, 0.4, 0.4, 0.5, 0.6, 0.7}));

  arm.run(t0 + 1s);
  advance(t0 + 1s);
  // From x 0.2, z 0.4 back to x 0.1, z 0.5 is sqrt(0.02), about 0.1414 m, at 0.1 m/s: 1.414 s of
  // motion, 141.4 ms here.
  EXPECT_NEAR(due(), 1000 + 100 * std::sqrt(2.0), 1e-3) << "from where the jog left it, 0.14 m to go";
  advance(t0 + 2s);
  EXPECT_THAT(arm.view(t0 + 2s).q, Near(Joints{0.1, 0.2, 0.5, 0.4, 0.5, 0.6, 0.7}));
}

TEST(StateSample, FeedsTheFieldsOfItsMeaningAndNothingElse) {
  velmora::sim::StatePacketBuilder builder;
  // The field list takes a mix: fields fed from a sample slot (q_m, pos_m), one set by hand
  // (psi_c), and ones with no slot (theta_m, motion_mode).
  ASSERT_TRUE(builder.configure(6, {"q_m", "pos_m", "psi_c", "theta_m", "motion_mode"}));
  velmora::sim::StateSample sample;
  sample.ts = 4242;
  // Each slot is filled with its own index plus one, so any value read back names the slot it came
  // from.
  for (std::size_t slot = 0; slot < sample.values.size(); ++slot) sample.values[slot].fill(double(slot + 1));
  builder.setDoubles("psi_c", {-3.0});
  std::vector<std::uint8_t> packet;
  builder.build(sample, packet);
  ASSERT_EQ(packet.size(), builder.packetSize());
  // Reads the double at index i of a field, 8 bytes apiece from the offset the builder reports;
  // memcpy reads it without needing an aligned double in the byte buffer.
  auto doubleAt = [&](const std::string& field, std::size_t i) {
    double value = 0;
    std::memcpy(&value, &packet[*builder.offsetOf(field) + 8 * i], 8);
    return value;
  };
  std::uint64_t ts = 0;
  // The timestamp fills the packet's first 8 bytes.
  std::memcpy(&ts, packet.data(), 8);
  EXPECT_EQ(ts, 4242u);
  // Index 5 is the sixth of the 6 joints given to configure.
  EXPECT_EQ(doubleAt("q_m", 5), double(velmora::sim::StateSample::joints + 1));
  EXPECT_EQ(doubleAt("pos_m", 15), double(velmora::sim::StateSample::pose + 1));
  EXPECT_EQ(doubleAt("psi_c", 0), -3.0) << "fixed values come first";
  EXPECT_EQ(doubleAt("theta_m", 0), 0.0) << "no slot, no counter";
  // A slotless byte field is left at zero as well.
  EXPECT_EQ(packet[*builder.offsetOf("motion_mode")], 0);
}

}  // namespace
