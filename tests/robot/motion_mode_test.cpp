// The motion-control mode: what each change sends, when it counts as done, and which
// operations it opens or closes.
#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

#include "robot/motion_robot_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;
using Clock = std::chrono::steady_clock;

// Reduces the recorded requests to their keys in order, so a whole sequence can be compared in one
// assertion.
std::vector<std::string> keysOf(const std::vector<velmora_sim::Request>& records) {
  std::vector<std::string> keys;
  for (const auto& r : records) keys.push_back(r.key);
  return keys;
}

// Switching to RtCommand must send only the enable, stop the queue's threads and refuse appends
// until another mode is set.
TEST_F(MotionRobotTest, RealtimeControlClosesTheQueueUntilAnotherModeReopensIt) {
  std::error_code ec;
  const auto start = Clock::now();
  robot().setMotionControlMode(MotionControlMode::RtCommand, ec);
  EXPECT_FALSE(ec) << ec.value();
  // The call returns no sooner than 300 ms after it starts.
  EXPECT_GE(Clock::now() - start, 300ms) << "the controller's settling time";
  auto sent = requests();
  // The enable is sent without a state query first, and its payload carries the protocol string,
  // compared as JSON.
  ASSERT_EQ(keysOf(sent), std::vector<std::string>{"eci.enable"}) << "no state query on the way in";
  EXPECT_THAT(sent[0].payload, JsonIs(R"({"protocol_version": "sdk0.7.1"})"));
  // The threads are stopped and the new mode is stored once the enable succeeds.
  EXPECT_FALSE(robot().impl().motionControl->threadsRunning());
  EXPECT_EQ(robot().impl().motionControlMode.load(), MotionControlMode::RtCommand);

  command().log().clear();
  std::string id = "untouched";
  robot().moveAppend(linearMoves(1), id, ec);
  // Both a move and a wait are refused with 262 in this mode, before any request and without
  // writing the id.
  EXPECT_EQ(ec.value(), 262);
  robot().moveAppend(MoveWaitCommand(1ms), id, ec);
  EXPECT_EQ(ec.value(), 262);
  EXPECT_EQ(id, "untouched");
  EXPECT_TRUE(requests().empty());
  robot().setDefaultSpeed(100, ec);
  // Settings calls still work in real-time control.
  EXPECT_FALSE(ec) << "only appending looks at the mode";

  // The simulator is in real-time control now ("rci"): leaving it sends "eci.disable".
  command().log().clear();
  robot().setMotionControlMode(MotionControlMode::NrtCommand, ec);
  EXPECT_FALSE(ec) << ec.value();
  // Leaving queries the state; because it is "rci", a disable follows, and then a move.reset
  // before the threads run again.
  EXPECT_EQ(keysOf(requests()), (std::vector<std::string>{"sys.state", "eci.disable", "move.reset"}));
  EXPECT_TRUE(robot().impl().motionControl->threadsRunning());
  robot().moveAppend(linearMoves(1), id, ec);
  EXPECT_FALSE(ec);
  // The reopened queue sends and finishes a batch as usual.
  EXPECT_TRUE(arrives("move.l"));
  EXPECT_EQ(finishAll(1), 1);
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | setMotionControlMode end, mode: RtCommand (0)"));
}

// The reply to eci.disable decides whether leaving real-time control succeeds, and the new mode is
// stored only then.
TEST_F(MotionRobotTest, LeavingRealtimeControlTakesTheDisableReply) {
  const struct {
    const char* state;
    Json::Value reply;  // null: not sent
    int code;
    MotionControlMode mode;
  } cases[] = {
      {"rci", -259, 0, MotionControlMode::NrtCommand},  // "not in real-time control": already out
      {"rci", 0, 0, MotionControlMode::NrtCommand},    {"rci", -3, -3, MotionControlMode::Idle},
      {"rci", "off", 257, MotionControlMode::Idle},    {"idle", Json::Value(), 0, MotionControlMode::NrtCommand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.state) + " " + compactJson(c.reply));
    // Each row starts from Idle, so a refusal that keeps the mode is visible as Idle.
    robot().impl().motionControlMode.store(MotionControlMode::Idle);
    sim().system().setState(c.state);
    if (!c.reply.isNull()) command().script(Form::command, "eci.disable", Behaviour::reply(c.reply).times(1));
    command().log().clear();
    std::error_code ec;
    robot().setMotionControlMode(MotionControlMode::NrtCommand, ec);
    EXPECT_EQ(ec.value(), c.code);
    // With state "idle" no disable is sent at all.
    EXPECT_EQ(command().log().count("eci.disable"), c.reply.isNull() ? 0u : 1u);
    EXPECT_EQ(robot().impl().motionControlMode.load(), c.mode) << "stored only on success";
  }
  // A failed state query keeps the mode too, and sends no disable.
  useRequestWait(kSilentRequestWait);
  robot().impl().motionControlMode.store(MotionControlMode::NrtCommand);  // as the last case left it
  command().script(Form::get, "sys.state", Behaviour::silent().times(1));
  command().log().clear();
  std::error_code ec;
  robot().setMotionControlMode(MotionControlMode::Idle, ec);
  EXPECT_EQ(ec.value(), 263);
  EXPECT_EQ(robot().impl().motionControlMode.load(), MotionControlMode::NrtCommand);
  EXPECT_EQ(command().log().count("eci.disable"), 0u);
}

// 7 is outside the enum's values, so the call returns 259 before even the state query, and the
// logged mode is the unchanged Idle.
TEST_F(MotionRobotTest, AnUnknownModeIsRefusedBeforeAnyRequest) {
  sim().system().setState("rci");
  std::error_code ec;
  robot().setMotionControlMode(static_cast<MotionControlMode>(7), ec);
  EXPECT_EQ(ec.value(), 259);
  EXPECT_TRUE(command().log().all().empty()) << "not even the state query: the arm stays in real-time control";
  EXPECT_EQ(robot().impl().motionControlMode.load(), MotionControlMode::Idle);
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | setMotionControlMode end, mode: Idle (259)"));
}

// Switching to NrtRLTask sends only the state query plus an unwatch, stops the queue's threads,
// and keeps the task controller made the first time.
TEST_F(MotionRobotTest, RlTasksStopTheQueueAndKeepTheirController) {
  std::error_code ec;
  robot().setMotionControlMode(MotionControlMode::NrtRLTask, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(keysOf(requests()), std::vector<std::string>{"sys.state"});
  // The unwatch takes no reply, so it may reach the controller after the call returns.
  const auto unwatch = command().log().waitFor("move.last_error_with_setting", std::chrono::seconds(10));
  ASSERT_TRUE(unwatch.has_value());
  EXPECT_THAT(unwatch->payload, JsonIs("false"));
  EXPECT_FALSE(robot().impl().motionControl->threadsRunning());
  const auto* rl = robot().impl().rlTaskControl.get();
  ASSERT_NE(rl, nullptr);
  robot().setMotionControlMode(MotionControlMode::NrtRLTask, ec);
  // A second switch to the same mode reuses the same controller object.
  EXPECT_EQ(robot().impl().rlTaskControl.get(), rl) << "an existing one stays";

  std::string id;
  robot().moveAppend(linearMoves(1), id, ec);
  EXPECT_EQ(ec.value(), 262);
  // Starting motion restarts the queue's threads whatever the mode; appending stays closed.
  robot().moveStart(ec);
  EXPECT_FALSE(ec);
  // moveStart restarts the threads even in NrtRLTask mode.
  EXPECT_TRUE(robot().impl().motionControl->threadsRunning());
  robot().moveAppend(linearMoves(1), id, ec);
  EXPECT_EQ(ec.value(), 262);
  // Idle reopens appending, and the next batch is sent.
  robot().setMotionControlMode(MotionControlMode::Idle, ec);
  EXPECT_FALSE(ec);
  robot().moveAppend(linearMoves(1), id, ec);
  EXPECT_FALSE(ec);
  EXPECT_TRUE(arrives("move.l"));
  // Finishes the batch so none stays pending.
  responder().finishPending();
}

// A switch that is refused leaves the mode in force working as it did, its queue threads
// included; a state reply that names no state refuses nothing.
struct RefusedSwitch {
  const char* name;
  // The mode set first, before the simulator's state is changed for the switch.
  MotionControlMode from;
  MotionControlMode to;
  const char* state;                    // the simulator's state when the switch is asked for
  std::optional<Behaviour> stateReply;  // none: the simulator's own
  std::optional<Behaviour> disableReply;
  int code;
  // The mode stored after the switch: the old one on a refusal, the new one on success.
  MotionControlMode after;
  std::vector<std::string> sent;  // by the switch, watches aside
};

// A silent state query gives 263, a refused disable passes its -3 through, an empty state object
// counts as success, and leaving RtCommand when the disable is refused keeps RtCommand with its
// threads stopped.
const RefusedSwitch kRefusedSwitches[] = {
    {"state query silent",
     MotionControlMode::Idle,
     MotionControlMode::NrtRLTask,
     "idle",
     Behaviour::silent(),
     std::nullopt,
     263,
     MotionControlMode::Idle,
     {"sys.state"}},
    {"disable refused",
     MotionControlMode::NrtCommand,
     MotionControlMode::NrtRLTask,
     "rci",
     std::nullopt,
     Behaviour::reply(-3),
     -3,
     MotionControlMode::NrtCommand,
     {"sys.state", "eci.disable"}},
    {"state names nothing",
     MotionControlMode::Idle,
     MotionControlMode::NrtRLTask,
     "idle",
     Behaviour::reply(Json::Value(Json::objectValue)),
     std::nullopt,
     0,
     MotionControlMode::NrtRLTask,
     {"sys.state"}},
    {"leaving real-time control refused",
     MotionControlMode::RtCommand,
     MotionControlMode::NrtCommand,
     "rci",
     std::nullopt,
     Behaviour::reply(-3),
     -3,
     MotionControlMode::RtCommand,
     {"sys.state", "eci.disable"}},
};

using RefusedSwitchTest = RowTest<RefusedSwitch, MotionRobotTest>;

TEST_P(RefusedSwitchTest, ARefusedSwitchLeavesTheModeInForceWorking) {
  const RefusedSwitch& c = GetParam();
  // Drops the fixture's robot so the row does not inherit a mode left over from an earlier row.
  robot_.reset();
  sim().system().setState("idle");
  useRequestWait(kSilentRequestWait);
  std::error_code ec;
  robot().setMotionControlMode(c.from, ec);
  ASSERT_FALSE(ec) << ec.value();
  // Only Idle and NrtCommand accept appends; the other modes refuse them with 262.
  const bool queueOpen = c.after == MotionControlMode::Idle || c.after == MotionControlMode::NrtCommand;
  // The threads run in every starting mode except RtCommand, which stops them on entry.
  ASSERT_EQ(robot().impl().motionControl->threadsRunning(), c.from != MotionControlMode::RtCommand);
  sim().system().setState(c.state);
  // The scripted replies cover only the switch's own requests, since the first switch above
  // already ran.
  if (c.stateReply) command().script(Form::get, "sys.state", Behaviour(*c.stateReply).times(1));
  if (c.disableReply) command().script(Form::command, "eci.disable", Behaviour(*c.disableReply).times(1));
  command().log().clear();

  robot().setMotionControlMode(c.to, ec);
  EXPECT_EQ(ec.value(), c.code);
  EXPECT_EQ(robot().impl().motionControlMode.load(), c.after);
  // Neither a move.reset nor any other request follows a refused switch.
  EXPECT_EQ(keysOf(requests()), c.sent) << "no reset: the threads were left alone";
  EXPECT_EQ(robot().impl().motionControl->threadsRunning(), queueOpen);

  // What the mode in force does with a batch: sent at once, or refused.
  command().log().clear();
  std::string id = "untouched";
  robot().moveAppend(linearMoves(1), id, ec);
  if (queueOpen) {
    EXPECT_FALSE(ec) << ec.value();
    // An open queue must send the batch and see it finished.
    EXPECT_TRUE(arrives("move.l"));
    EXPECT_EQ(finishAll(1), 1);
  } else {
    EXPECT_EQ(ec.value(), 262);
    EXPECT_EQ(id, "untouched");
    EXPECT_TRUE(requests().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Each, RefusedSwitchTest, ::testing::ValuesIn(kRefusedSwitches), ByName());

// A failed enable leaves the mode Idle and the queue threads running: -1 passes through, a text
// reply gives 257, and silence gives 263.
TEST_F(MotionRobotTest, AFailedEnableKeepsTheModeAndTheQueue) {
  useRequestWait(kSilentRequestWait);
  const struct {
    Behaviour reply;
    int code;
  } cases[] = {{Behaviour::reply(-1), -1}, {Behaviour::reply(Json::Value("x")), 257}, {Behaviour::silent(), 263}};
  for (const auto& c : cases) {
    command().script(Form::command, "eci.enable", Behaviour(c.reply).times(1));
    std::error_code ec;
    robot().setMotionControlMode(MotionControlMode::RtCommand, ec);
    EXPECT_EQ(ec.value(), c.code);
    EXPECT_EQ(robot().impl().motionControlMode.load(), MotionControlMode::Idle);
    // The threads are stopped only after the enable succeeds, so each failure must leave them
    // untouched.
    EXPECT_TRUE(robot().impl().motionControl->threadsRunning()) << "nothing stopped";
  }
  std::error_code ec;
  std::string id;
  // After three failures the queue still sends and accepts appends.
  robot().moveAppend(linearMoves(1), id, ec);
  EXPECT_FALSE(ec);
  EXPECT_TRUE(arrives("move.l"));
  responder().finishPending();
}

}  // namespace
}  // namespace velmora
