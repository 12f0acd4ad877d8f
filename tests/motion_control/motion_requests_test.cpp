// The motion requests as the controller receives them, and what their replies do.

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>

#include "motion_control/motion_fixture.h"
#include "support/json_match.h"
#include "support/link_options.h"

using namespace velmora;
using namespace velmora::internal;
using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

namespace {

// A quiet NaN, used to check that the default speed and the jog rate and step are rejected with
// their own codes before anything goes on the wire.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using MotionRequests = MotionTest;

}  // namespace

// Each row calls one MotionControl method against a scripted reply, then checks the code left in
// `ec` and the single request the simulator logged under the row's key.
TEST_F(MotionRequests, WireAndReplies) {
  auto link = connectLink();
  MotionControl<1> mc(link);
  struct Row {
    const char* name;
    std::function<void(std::error_code&)> call;
    Form form;
    const char* key;
    // When null, no reply is scripted and the log must hold nothing under `key`; the expected code
    // then comes from the call's own argument check.
    const char* payload;  // null: nothing may be sent
    Json::Value reply;
    // Expected `ec.value()`: 0 on success, the reply's negative code passed through as is, 768 for
    // -1 to `move.continue` from moveStart, and 257 for a text reply.
    int code;
  };
  // The setters send a thousandth of their argument: 200 goes out as 0.2 and 5 as 0.005. Jog rates
  // 0.01 and 1.0 are sent, while 1.0001 and 0.009 give 258, as do a step of 0, NaN or infinity.
  const Row table[] = {
      {"reset", [&](auto& ec) { mc.moveReset(true, ec); }, Form::command, "move.reset", R"({"remain_traj":true})",
       Json::Value(), 0},
      {"reset refused", [&](auto& ec) { mc.moveReset(false, ec); }, Form::command, "move.reset",
       R"({"remain_traj":false})", -3, -3},
      {"reset answered by a text", [&](auto& ec) { mc.moveReset(false, ec); }, Form::command, "move.reset",
       R"({"remain_traj":false})", "ok", 257},
      {"start", [&](auto& ec) { mc.moveStart(ec); }, Form::command, "move.continue", "0", 0, 0},
      {"start, empty cache", [&](auto& ec) { mc.moveStart(ec); }, Form::command, "move.continue", "0", -1, 768},
      {"start, other code", [&](auto& ec) { mc.moveStart(ec); }, Form::command, "move.continue", "0", -5, -5},
      {"start, text", [&](auto& ec) { mc.moveStart(ec); }, Form::command, "move.continue", "0", "x", 257},
      {"resume", [&](auto& ec) { mc.resume(ec); }, Form::command, "move.continue", "null", 0, 0},
      {"resume refused", [&](auto& ec) { mc.resume(ec); }, Form::command, "move.continue", "null", -7, -7},
      {"default speed", [&](auto& ec) { mc.setDefaultSpeed(200, ec); }, Form::set, "move.default_speed", "0.2", 0, 0},
      {"default zone refused", [&](auto& ec) { mc.setDefaultZone(5, ec); }, Form::set, "move.default_zone", "0.005", -4,
       -4},
      {"default speed NaN", [&](auto& ec) { mc.setDefaultSpeed(kNaN, ec); }, Form::set, "move.default_speed", nullptr,
       0, 259},
      {"jog", [&](auto& ec) { mc.startJog(JogOpt::Space::toolFrame, 0.01, 0.5, 2, true, ec); }, Form::command,
       "move.jog", R"({"direction":true,"index":2,"rate":0.01,"space":3,"step":0.5})", 0, 0},
      {"jog with ext", [&](auto& ec) { mc.startJogWithExt(JogOpt::Space::world, 1.0, 2, 0, false, "rail", ec, true); },
       Form::command, "move.jog_with_ext",
       R"({"direction":false,"fixed_name":"rail","index":0,"is_ext":true,"rate":1.0,"space":0,"step":2.0})", -9, -9},
      {"jog rate over", [&](auto& ec) { mc.startJog(JogOpt::Space::world, 1.0001, 1, 0, true, ec); }, Form::command,
       "move.jog", nullptr, 0, 258},
      {"jog rate under", [&](auto& ec) { mc.startJog(JogOpt::Space::world, 0.009, 1, 0, true, ec); }, Form::command,
       "move.jog", nullptr, 0, 258},
      {"jog step 0", [&](auto& ec) { mc.startJog(JogOpt::Space::world, 0.5, 0, 0, true, ec); }, Form::command,
       "move.jog", nullptr, 0, 258},
      {"jog rate NaN", [&](auto& ec) { mc.startJog(JogOpt::Space::world, kNaN, 1, 0, true, ec); }, Form::command,
       "move.jog", nullptr, 0, 258},
      {"jog step NaN", [&](auto& ec) { mc.startJog(JogOpt::Space::world, 0.5, kNaN, 0, true, ec); }, Form::command,
       "move.jog", nullptr, 0, 258},
      {"jog step inf",
       [&](auto& ec) { mc.startJog(JogOpt::Space::world, 0.5, std::numeric_limits<double>::infinity(), 0, true, ec); },
       Form::command, "move.jog", nullptr, 0, 258},
  };
  for (const auto& row : table) {
    // Cleared per row so that `withKey` sees only the requests this row's call made.
    command().log().clear();
    if (row.payload) command().script(row.form, row.key, Behaviour::reply(row.reply).times(1));
    // Preset to a nonzero code so a call that never writes `ec` fails the check: success has to
    // store 0 itself.
    std::error_code ec = makeErrorCode(12345);
    row.call(ec);
    EXPECT_EQ(ec.value(), row.code) << row.name;
    // Every outcome, including success and the argument checks, must carry the API error category,
    // not just the right number.
    EXPECT_EQ(&ec.category(), &apiErrorCategory()) << row.name;
    const auto seen = command().log().withKey(row.key);
    if (!row.payload) {
      EXPECT_TRUE(seen.empty()) << row.name;
      continue;
    }
    ASSERT_EQ(seen.size(), 1u) << row.name;
    EXPECT_EQ(seen[0].form, row.form) << row.name;
    // Compared as JSON, so key order and number spelling in the payload do not matter.
    EXPECT_THAT(seen[0].payload, JsonIs(std::string(row.payload))) << row.name;
  }
}

// Unscripted requests are answered with success, so only the scripted failures below change the
// outcome.
TEST_F(MotionRequests, StateAndJogging) {
  auto link = connectLink();
  MotionControl<1> mc(link);
  std::error_code ec;
  EXPECT_EQ(mc.state(), kMotionReset);
  command().script("move.continue", Behaviour::reply(-1).times(1));
  mc.moveStart(ec);
  EXPECT_EQ(ec.value(), 768);
  // A start refused with the empty-cache code (-1 mapped to 768) leaves the state at reset.
  EXPECT_EQ(mc.state(), kMotionReset);
  mc.moveStart(ec);
  EXPECT_EQ(mc.state(), kMotionRunning);

  command().script("move.pause", Behaviour::reply(-1).times(1));
  mc.stop(2, ec);
  EXPECT_EQ(ec.value(), 769);
  // A refused pause (769) still leaves the state paused: the pause is recorded whatever the reply.
  EXPECT_EQ(mc.state(), kMotionPaused);
  mc.resume(ec);
  EXPECT_EQ(mc.state(), kMotionRunning);

  command().script("move.jog", Behaviour::reply(-2).times(1));
  mc.startJog(JogOpt::Space::jointSpace, 0.5, 1, 1, true, ec);
  EXPECT_EQ(ec.value(), -2);
  // A refused jog does not mark jogging, so the stop below would take the pause path instead.
  EXPECT_FALSE(mc.jogging());
  mc.startJog(JogOpt::Space::jointSpace, 0.5, 1, 1, true, ec);
  EXPECT_TRUE(mc.jogging());
  mc.stop(2, ec);
  EXPECT_FALSE(ec);
  EXPECT_FALSE(mc.jogging());
  EXPECT_EQ(mc.state(), kMotionRunning) << "stopping a jog does not pause";
  // While jogging, `stop` sends `move.stop` rather than `move.pause`, and exactly once.
  const auto stops = command().log().withKey("move.stop");
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_THAT(stops[0].payload, JsonIs(std::string(R"({"task_space":1})")));

  mc.moveReset(true, ec);
  EXPECT_EQ(mc.state(), kMotionReset);
}

// Jogging ends with the stop request whatever becomes of it.
TEST_F(MotionRequests, StopEndsJoggingWithoutReply) {
  // A link whose requests give up quickly, so the silent `move.stop` ends in a timeout (263)
  // within the test.
  auto link = connectLink(withRequestWait(kSilentRequestWait));
  MotionControl<1> mc(link);
  std::error_code ec;
  mc.startJog(JogOpt::Space::world, 0.5, 1, 0, false, ec);
  ASSERT_TRUE(mc.jogging());
  command().script("move.stop", Behaviour::silent().times(1));
  mc.stop(2, ec);
  EXPECT_EQ(ec.value(), 263);
  // Jogging is cleared even though the stop request got no reply.
  EXPECT_FALSE(mc.jogging());
  mc.stop(2, ec);
  // With jogging already cleared, the next `stop` takes the pause path and sends `move.pause`.
  EXPECT_TRUE(command().log().waitFor("move.pause", 10s));
}

TEST_F(MotionRequests, LinkDown) {
  auto link = connectLink();
  MotionControl<1> mc(link);
  std::error_code ec;
  mc.moveStart(ec);
  // After the link stops, every request fails with 256 without reaching the simulator.
  link->stop();
  mc.resume(ec);
  EXPECT_EQ(ec.value(), 256);
  mc.stop(2, ec);
  EXPECT_EQ(ec.value(), 256);
  EXPECT_EQ(mc.state(), kMotionPaused) << "the pause is recorded before the request";
  mc.resume(ec);
  EXPECT_EQ(mc.state(), kMotionRunning) << "resume sets running whatever the outcome";
  mc.moveReset(true, ec);
  EXPECT_EQ(ec.value(), 256);
  // Unlike pause and resume, a failed reset does not change the recorded state.
  EXPECT_EQ(mc.state(), kMotionRunning);
}
