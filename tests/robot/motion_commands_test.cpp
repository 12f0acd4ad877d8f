// Non-real-time motion through the robot: what immediate and queued lists put on the wire, the
// control requests and their codes, the in-flight limit, and the reports coming back.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "robot/motion_robot_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

// A Cartesian target shared by every Cartesian kind below; it has no external axes, so
// withExternal can widen it for the long-array cases.
const CartesianPosition kPose{0.4, 0.1, 0.5, 3.14, 0.0, 0.0};
// The auxiliary point for the circle kinds, kept apart from kPose so target and auxiliary point
// differ.
const CartesianPosition kAux{0.45, 0.15, 0.5, 3.14, 0.0, 0.0};

// Builds a two-element list holding two copies of one command.
template <typename T>
std::vector<T> twice(const T& command) {
  return {command, command};
}

// One row per command kind: key is the request key expected on the wire, prefix is what the id
// from moveAppend starts with before "#", append queues count copies of the command and execute
// runs a single copy at once.
struct KindCase {
  const char* key;
  const char* prefix;
  // The lambdas capture the command by value, so a row stays usable after the call that built it
  // returns.
  std::function<void(BaseRobot&, int count, std::string&, std::error_code&)> append;
  std::function<void(BaseRobot&, std::error_code&)> execute;
};

// Wraps a command of any type into the two type-erased calls, so rows of different command types
// fit in one vector.
template <typename T>
KindCase kind(const char* key, const char* prefix, const T& command) {
  return {key, prefix,
          [command](BaseRobot& r, int count, std::string& id, std::error_code& ec) {
            // The vector's (count, value) constructor makes count copies; count is cast because
            // that constructor takes a size.
            r.moveAppend(std::vector<T>(static_cast<std::size_t>(count), command), id, ec);
          },
          [command](BaseRobot& r, std::error_code& ec) { r.executeCommand(std::vector<T>{command}, ec); }};
}

// The six kinds as rows; each is run immediately and queued by the test below.
std::vector<KindCase> everyKind() {
  return {
      kind("move.j", "absj", MoveAbsJCommand(JointPosition({0, 0.1, 0, 1.2, 0, 0.5, 0}), 500, 10)),
      kind("move.jc", "j", MoveJCommand(kPose, 500, 10)),
      kind("move.l", "l", MoveLCommand(kPose, 500, 10)),
      kind("move.c", "c", MoveCCommand(kPose, kAux, 500, 10)),
      kind("move.cf", "cf", MoveCFCommand(kPose, kAux, 360, 500, 10)),
      kind("move.sp", "sp", MoveSPCommand(kPose, 0.01, 0.001, 6.28, true, 500)),
  };
}

// An immediate list must go out as the move plus a move.continue, while a queued list goes out as
// one move request and nothing else.
TEST_F(MotionRobotTest, EachKindGoesOutAsOneRequestImmediateOrQueued) {
  for (const auto& c : everyKind()) {
    SCOPED_TRACE(c.key);
    // The log is cleared per kind so requests() shows only this kind's traffic.
    command().log().clear();
    std::error_code ec;
    c.execute(robot(), ec);
    EXPECT_FALSE(ec) << ec.value();
    // Example: executeCommand on move.l yields exactly two requests, the move.l with a numeric id
    // and then move.continue with a null payload.
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].key, c.key);
    // Immediate requests carry a numeric request id; the text id is used only for queued batches.
    EXPECT_TRUE(sent[0].id.isIntegral()) << "a request id, outside the queue";
    EXPECT_TRUE(sent[0].payload.isObject() && !sent[0].payload.isMember("path")) << "one command: its bare body";
    EXPECT_EQ(sent[1].key, "move.continue");
    EXPECT_THAT(sent[1].payload, JsonIs("null"));

    command().log().clear();
    std::string id;
    // Two copies are queued, so the queued payload is expected to be a "path" array of two, not a
    // bare body.
    c.append(robot(), 2, id, ec);
    EXPECT_FALSE(ec) << ec.value();
    // For move.l the returned id must look like "l#" followed by a number.
    EXPECT_THAT(id, ::testing::StartsWith(std::string(c.prefix) + "#"));
    // The queued batch may reach the wire after moveAppend returns, so the test waits for it
    // before reading the log.
    ASSERT_TRUE(arrives(c.key));
    sent = requests();
    ASSERT_EQ(sent.size(), 1u) << "queuing sends nothing else";
    // The queued request's id is the same text handed back to the caller, which is how reports are
    // matched to it later.
    EXPECT_EQ(sent[0].id, Json::Value(id));
    EXPECT_EQ(sent[0].payload["path"].size(), 2u);
  }
  // Each of the six kinds queued two commands, so twelve are still pending and all twelve must
  // finish.
  EXPECT_EQ(finishAll(12), 12);
}

// An empty list, a list of 101, or a list with one NaN field is refused with 259, and nothing is
// sent or written to the id.
TEST_F(MotionRobotTest, ListsOfNoneOrOverAHundredAreRefusedUnsent) {
  std::error_code ec;
  std::string id = "untouched";
  // 0 and 101 sit just outside the accepted range of 1 to 100, which the next test fills to its
  // top.
  for (const int n : {0, 101}) {
    SCOPED_TRACE(n);
    robot().moveAppend(linearMoves(n), id, ec);
    EXPECT_EQ(ec.value(), 259);
    robot().executeCommand(linearMoves(n), ec);
    EXPECT_EQ(ec.value(), 259);
  }
  auto poisoned = linearMoves(3);
  // A NaN in one coordinate of the middle command refuses the whole list, not just that command.
  poisoned[1].target.trans[2] = kNaN;
  robot().moveAppend(poisoned, id, ec);
  EXPECT_EQ(ec.value(), 259);
  poisoned = linearMoves(3);
  // A NaN speed is refused the same way by executeCommand.
  poisoned[2].speed = kNaN;
  robot().executeCommand(poisoned, ec);
  EXPECT_EQ(ec.value(), 259);
  // The out-parameter keeps its old text when the list is refused.
  EXPECT_EQ(id, "untouched");
  EXPECT_TRUE(requests().empty());
  // A refused executeCommand writes no "executeCommand (" log line at all.
  EXPECT_FALSE(global_.contains("executeCommand ("));
}

// The arm has 7 joints and at most 6 external axes: 13 values in a joint target.
MoveAbsJCommand absj(std::size_t joints, std::size_t external) {
  // All joint values are set to 0.1, so only the count varies between rows.
  JointPosition target(std::vector<double>(joints, 0.1));
  target.external.assign(external, 0.2);
  return MoveAbsJCommand(target, 500, 10);
}

// Returns a copy of the pose with the given number of external values, each set to 0.3.
CartesianPosition withExternal(CartesianPosition pose, std::size_t external) {
  pose.external.assign(external, 0.3);
  return pose;
}

using Call = std::function<void(MotionArm&, std::error_code&)>;

// The commands are made when the case runs: a million joints are not kept for every test.
template <class Make>
Call append(Make commands) {
  // The local id receives the queued id and is discarded; these rows judge only the error code and
  // what reaches the wire.
  return [commands](MotionArm& r, std::error_code& ec) {
    std::string id;
    r.moveAppend(commands(), id, ec);
  };
}

template <class Make>
Call execute(Make commands) {
  return [commands](MotionArm& r, std::error_code& ec) { r.executeCommand(commands(), ec); };
}

// A case name, the call to make, and the code expected from it; 0 means the list is accepted and
// must reach the wire.
struct LongArray {
  const char* name;
  Call call;
  int code;
};

// Seven external axes are one more than the arm allows, so any command carrying this pose must be
// refused.
const CartesianPosition kWide = withExternal(kPose, 7);
// Up to 13 values pass, whether all joints or 7 joints plus 6 external; 14 values are refused
// however they are split, and the wide pose is refused in every position it can take in a command.
const LongArray kLongArrays[] = {
    {"joint target of 13", append([] { return std::vector{absj(13, 0)}; }), 0},
    {"7 joints and 6 external", execute([] { return std::vector{absj(7, 6)}; }), 0},
    {"fewer joints than the arm", append([] { return std::vector{absj(3, 0)}; }), 0},
    {"pose with 6 external", append([] { return std::vector{MoveLCommand(withExternal(kPose, 6), 500, 10)}; }), 0},
    {"joint target of 14", append([] { return std::vector{absj(14, 0)}; }), 259},
    {"7 joints and 7 external", append([] { return std::vector{absj(7, 7)}; }), 259},
    {"a million joints", execute([] { return std::vector{absj(1'000'000, 0)}; }), 259},
    {"linear target", append([] { return std::vector{MoveLCommand(kWide, 500, 10)}; }), 259},
    {"second of a list", append([] {
       // The first command is valid; the refusal of the second still refuses the whole list.
       return std::vector{MoveJCommand(kPose, 500, 10), MoveJCommand(kWide, 500, 10)};
     }),
     259},
    {"circle's auxiliary point", execute([] { return std::vector{MoveCCommand(kPose, kWide, 500, 10)}; }), 259},
    {"full circle's target", append([] { return std::vector{MoveCFCommand(kWide, kAux, 360, 500, 10)}; }), 259},
    {"spiral target", execute([] { return std::vector{MoveSPCommand(kWide, 0.01, 0.001, 6.28, true, 500)}; }), 259},
};

using LongArrayTest = RowTest<LongArray, MotionRobotTest>;

TEST_P(LongArrayTest, ArraysLongerThanTheArmAreRefusedUnsent) {
  const LongArray& c = GetParam();
  command().log().clear();
  std::error_code ec;
  // The call runs against the fixture's robot; its log was cleared just before, so requests()
  // holds only this row's traffic.
  c.call(robot(), ec);
  EXPECT_EQ(ec.value(), c.code);
  // A refused row must leave the wire empty; an accepted one is waited on, since a queued list may
  // leave after the call returns.
  if (c.code != 0) {
    EXPECT_TRUE(requests().empty());
  } else {
    EXPECT_TRUE(waitUntil([&] { return !requests().empty(); }, 10s));
  }
}

INSTANTIATE_TEST_SUITE_P(Each, LongArrayTest, ::testing::ValuesIn(kLongArrays), ByName());

// One hundred commands, the largest accepted list, still go out as a single request whose id is
// the returned text.
TEST_F(MotionRobotTest, AHundredCommandsTravelAsOneRequestWithATextId) {
  std::error_code ec;
  std::string id;
  robot().moveAppend(linearMoves(100), id, ec);
  ASSERT_FALSE(ec);
  ASSERT_TRUE(arrives("move.l"));
  const auto sent = command().log().withKey("move.l");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id, Json::Value(id));
  ASSERT_EQ(sent[0].payload["path"].size(), 100u);
  // The last element's x is 0.3 + 99 * 0.001 = 0.399, which proves the path keeps list order.
  EXPECT_DOUBLE_EQ(sent[0].payload["path"][99]["point"]["trans"][0].asDouble(), 0.3 + 99 * 1e-3) << "list order";
  // Wire units are a thousandth of the command's: setDefaultSpeed(200) in the control test below
  // goes out as 0.2 and setDefaultZone(5) as 0.005.
  EXPECT_DOUBLE_EQ(sent[0].payload["path"][0]["traj"]["speed"].asDouble(), 0.5);

  // The same hundred executed at once also go as one path of 100.
  robot().executeCommand(linearMoves(100), ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(command().log().withKey("move.l").back().payload["path"].size(), 100u);
  // The log line ends with the result code in brackets, here 0.
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | executeCommand (0)"));
  // Each queued batch is logged with its id.
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | Append cmd " + id));

  // A single command travels as its bare body, and a wait as a batch of its own.
  robot().moveAppend(linearMoves(1), id, ec);
  // This is the third move.l request overall, after the queued and the executed hundred.
  ASSERT_TRUE(arrives("move.l", 3));
  const auto single = command().log().withKey("move.l").back();
  // A single command carries its fields ("point") at the top level rather than inside a
  // one-element "path".
  EXPECT_TRUE(single.payload.isMember("point") && !single.payload.isMember("path"));
  const std::string lastMove = id;
  // A wait is sent as a request of its own, its time in seconds: 1500 ms becomes 1.5.
  robot().moveAppend(MoveWaitCommand(1500ms), id, ec);
  EXPECT_FALSE(ec);
  ASSERT_TRUE(arrives("move.wait"));
  EXPECT_THAT(command().log().withKey("move.wait")[0].payload, JsonIs(R"({"time": 1.5})"));
  // substr(2) drops the "l#" prefix, so "l#41" would make the wait's id "wait#42": every kind
  // draws from one counter.
  EXPECT_EQ(id, "wait#" + std::to_string(std::stoul(lastMove.substr(2)) + 1)) << "the next id of the one counter";
  // Finishes the single move and the wait so nothing stays pending past the test.
  responder().finishPending();
}

// Each control call must send one request of the right form, key and payload, and turn the reply
// into its error code.
TEST_F(MotionRobotTest, ControlRequestsSendTheirPayloadAndMapTheirReplies) {
  struct Case {
    const char* name;
    std::function<void(BaseRobot&, std::error_code&)> call;
    Form form;
    const char* key;
    const char* payload;
    Json::Value reply;  // null: the simulator's own answer
    int code;
  };
  using R = BaseRobot&;
  using E = std::error_code&;
  // Negative integer replies pass through as the code, except -1 to move.continue, which becomes
  // 768, and -1 to move.pause, which becomes 769; replies that are not integers (text, object,
  // array) become 257.
  const Case cases[] = {
      {"reset", [](R r, E ec) { r.moveReset(ec); }, Form::command, "move.reset", R"({"remain_traj": true})", {}, 0},
      {"reset refused", [](R r, E ec) { r.moveReset(ec); }, Form::command, "move.reset", R"({"remain_traj": true})", -3,
       -3},
      {"reset answered by a text", [](R r, E ec) { r.moveReset(ec); }, Form::command, "move.reset",
       R"({"remain_traj": true})", "ok", 257},
      {"reset answered by an object", [](R r, E ec) { r.moveReset(ec); }, Form::command, "move.reset",
       R"({"remain_traj": true})", parseJson(R"({"error": -5})"), 257},
      {"reset answered by an array", [](R r, E ec) { r.moveReset(ec); }, Form::command, "move.reset",
       R"({"remain_traj": true})", Json::Value(Json::arrayValue), 257},
      {"start", [](R r, E ec) { r.moveStart(ec); }, Form::command, "move.continue", "0", {}, 0},
      {"start empty", [](R r, E ec) { r.moveStart(ec); }, Form::command, "move.continue", "0", -1, 768},
      {"start refused", [](R r, E ec) { r.moveStart(ec); }, Form::command, "move.continue", "0", -5, -5},
      {"pause", [](R r, E ec) { r.stop(ec); }, Form::command, "move.pause", "null", {}, 0},
      {"pause stopping", [](R r, E ec) { r.stop(ec); }, Form::command, "move.pause", "null", -1, 769},
      {"speed", [](R r, E ec) { r.setDefaultSpeed(200, ec); }, Form::set, "move.default_speed", "0.2", {}, 0},
      {"speed refused", [](R r, E ec) { r.setDefaultSpeed(200, ec); }, Form::set, "move.default_speed", "0.2", -2, -2},
      {"zone", [](R r, E ec) { r.setDefaultZone(5, ec); }, Form::set, "move.default_zone", "0.005", {}, 0},
      {"conf", [](R r, E ec) { r.setDefaultConfOpt(true, ec); }, Form::command, "move.default_conf", "true", {}, 0},
      {"conf refused", [](R r, E ec) { r.setDefaultConfOpt(false, ec); }, Form::command, "move.default_conf", "false",
       -3, -3},
      {"conf answered by a text", [](R r, E ec) { r.setDefaultConfOpt(false, ec); }, Form::command, "move.default_conf",
       "false", "ok", 257},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    command().log().clear();
    // The scripted reply covers one request only; rows with a null reply let the simulator answer
    // by itself.
    if (!c.reply.isNull()) command().script(c.form, c.key, Behaviour::reply(c.reply).times(1));
    std::error_code ec;
    c.call(robot(), ec);
    // ec is read for every row, so each call must set it even on success.
    EXPECT_EQ(ec.value(), c.code);
    const auto sent = requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].form, c.form);
    EXPECT_EQ(sent[0].key, c.key);
    // The payload is compared as JSON, so "0" for move.continue and "null" for move.pause are
    // exact values, not absent ones.
    EXPECT_THAT(sent[0].payload, JsonIs(std::string(c.payload)));
  }
  // The refused speed row comes after the accepted one and did not change the stored speed, which
  // stays 0.2.
  EXPECT_EQ(sim().motionSettings().values().defaultSpeed.asDouble(), 0.2);
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | setDefaultSpeed end, speed: 200 (0)"));
  // The log keeps the mapped code 768, not the controller's -1.
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | moveStart end (768)"));
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | setDefaultConfOpt end, forced: false (-3)"));

  std::error_code ec;
  // A NaN zone is refused with 259 before anything is sent; the log still holds only the last
  // row's request.
  robot().setDefaultZone(kNaN, ec);
  EXPECT_EQ(ec.value(), 259);
  EXPECT_EQ(requests().size(), 1u) << "nothing more sent";
}

// On an arm that was never connected, every motion operation returns 255, sends nothing and leaves
// the id alone.
TEST_F(MotionRobotTest, WithoutMotionControlOperationsGive255AndSendNothing) {
  // A separate arm that is never connected, so it has no motion control to send through.
  MotionArm unconnected;
  std::error_code ec;
  std::string id = "untouched";
  const std::vector<std::function<void()>> calls = {
      [&] { unconnected.executeCommand(linearMoves(1), ec); },
      [&] { unconnected.moveAppend(linearMoves(1), id, ec); },
      [&] { unconnected.moveAppend(MoveWaitCommand(1ms), id, ec); },
      [&] { unconnected.moveReset(ec); },
      [&] { unconnected.moveStart(ec); },
      [&] { unconnected.stop(ec); },
      [&] { unconnected.setDefaultSpeed(100, ec); },
      [&] { unconnected.setDefaultZone(1, ec); },
      [&] { unconnected.setMaxCacheSize(10, ec); },
      [&] { unconnected.startJog(JogOpt::Space::world, 0.5, 1, 0, true, ec); },
      [&] { unconnected.startJogWithExt(JogOpt::Space::world, 0.5, 1, 0, true, "u1", ec, true); },
  };
  // One error_code is reused, so each call must overwrite the previous 255 for the check to mean
  // anything.
  for (std::size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    calls[i]();
    EXPECT_EQ(ec.value(), 255);
  }
  EXPECT_EQ(id, "untouched");
  unconnected.setDefaultConfOpt(true, ec);
  // setDefaultConfOpt gives 256 instead of 255, since it needs only the link and not motion
  // control.
  EXPECT_EQ(ec.value(), 256) << "needs the link only";
  EXPECT_TRUE(requests().empty());
  // The log text is matched exactly, spacing included, so these strings change together with the
  // messages.
  EXPECT_TRUE(global_.contains("| moveReset uninitialized(255)"));
  EXPECT_TRUE(global_.contains("| moveStart uninitialized (255)"));
  EXPECT_TRUE(global_.contains("| setMaxCacheSize uninitialized (255)"));
  // executeCommand and the jog calls write no log line on this path.
  EXPECT_FALSE(global_.contains("executeCommand"));
  EXPECT_FALSE(global_.contains("startJog end"));
}

TEST_F(MotionRobotTest, ExecuteCommandOnALostLinkGives256AndNoContinue) {
  // The test waits until the service reports no connection, so executeCommand meets a link that is
  // down.
  command().refuse(true);
  command().dropConnections();
  ASSERT_TRUE(waitUntil([&] { return !robot().impl().service->isConnected(); }, 10s));
  command().log().clear();
  std::error_code ec;
  robot().executeCommand(linearMoves(2), ec);
  // A down link gives 256, and the move.continue that a successful execute sends never goes out.
  EXPECT_EQ(ec.value(), 256);
  EXPECT_TRUE(requests().empty());
  EXPECT_FALSE(global_.contains("executeCommand ("));
}

// The in-flight limit counts commands sent but not yet finished; a batch is held while the limit
// is reached, and is released either when finishes free room or when the limit is raised.
TEST_F(MotionRobotTest, TheInFlightLimitHoldsBatchesUntilFinishesOrARaise) {
  std::error_code ec;
  const struct {
    int asked;
    std::uint32_t kept;
  } clamps[] = {{0, 1}, {-5, 1}, {5000, 1000}, {1000, 1000}, {1, 1}};
  for (const auto& c : clamps) {
    robot().setMaxCacheSize(c.asked, ec);
    EXPECT_FALSE(ec);
    EXPECT_EQ(robot().impl().motionControl->maxCacheSize(), c.kept) << c.asked;
  }
  // Setting the limit is local to the library and sends no request.
  EXPECT_TRUE(requests().empty()) << "the limit is the library's own";
  EXPECT_TRUE(global_.contains("uid: VELSIM00-0001 | setMaxCacheSize end (0)"));

  // Limit 1: a batch of two leaves at once, the next waits for both finishes.
  std::string first;
  std::string second;
  // With limit 1 a batch of two still leaves whole, putting two commands in flight.
  robot().moveAppend(linearMoves(2), first, ec);
  robot().moveAppend(linearMoves(1), second, ec);
  ASSERT_TRUE(arrives("move.l"));
  // The pause gives the sender time to send the held batch by mistake; the count staying at 1
  // shows it did not.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(command().log().count("move.l"), 1u);
  // One finish leaves one command in flight, which still fills a limit of 1.
  EXPECT_EQ(responder().finishOldest(1), 1);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(command().log().count("move.l"), 1u) << "one of two finished: still at the limit";
  EXPECT_EQ(responder().finishOldest(1), 1);
  ASSERT_TRUE(arrives("move.l", 2));
  // The second batch, with its own id, is the one released once both finish.
  EXPECT_EQ(command().log().withKey("move.l")[1].id, Json::Value(second));

  // Held at the limit again; raising it lets the held batch go without any finish.
  std::string third;
  // The second batch's command is in flight, so this one is held.
  robot().moveAppend(linearMoves(1), third, ec);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(command().log().count("move.l"), 2u);
  robot().setMaxCacheSize(10, ec);
  // The sender's own re-test would let it go within a second as well: the wake itself is
  // judged by MotionQueue.RaisingTheLimitWakesTheSender, this only that the batch goes.
  ASSERT_TRUE(arrives("move.l", 3)) << "a raise lets the held batch go";
  // The second and third batches, one command each, are still pending.
  EXPECT_EQ(finishAll(2), 2);
}

// Finish reports reach the watcher in the order sent, one per command; a failed command drops
// everything queued behind it.
TEST_F(MotionRobotTest, ReportsReachTheCallbackInOrderAndAnErrorDropsTheQueue) {
  Heard heard;
  std::error_code ec;
  robot().setEventWatcher(Event::moveExecution, heard.callback(), ec);
  ASSERT_FALSE(ec);
  // The responder also sends start reports, which must not reach the callback.
  responder().reportStarts(true);
  responder().finishAfter(5ms, 20ms);
  std::vector<std::string> ids(3);
  robot().moveAppend(linearMoves(2), ids[0], ec);
  robot().moveAppend(linearMoves(1), ids[1], ec);
  robot().moveAppend(MoveWaitCommand(1ms), ids[2], ec);
  robot().moveStart(ec);
  ASSERT_FALSE(ec);
  // Four finishes: two for the batch of two, one for the single move, one for the wait.
  ASSERT_TRUE(heard.waitFor(4));
  std::this_thread::sleep_for(50ms);
  const auto infos = heard.all();
  ASSERT_EQ(infos.size(), 4u) << "start reports finish nothing and call nothing";
  const std::vector<std::string> expected = {ids[0], ids[0], ids[1], ids[2]};
  for (std::size_t i = 0; i < infos.size(); ++i) {
    EXPECT_EQ(entry<std::string>(infos[i], "cmdID"), expected[i]);
    EXPECT_TRUE(entry<bool>(infos[i], "reachTarget"));
  }
  // The second finish of the first batch names waypoint 1, its position inside the batch.
  EXPECT_EQ(entry<int>(infos[1], "wayPointIndex"), 1);
  EXPECT_EQ(robot().queryEventInfo(Event::moveExecution, ec).size(), 6u);

  // The second command from now fails: the controller and the queue drop what follows.
  responder().finishAfter(30ms, 30ms);
  // Limit 1: the batch of two holds the next one back until both commands are reported.
  robot().setMaxCacheSize(1, ec);
  // The second command from now is the second of the next batch; it fails with -50.
  responder().failCommand(2, -50, "error");
  robot().moveAppend(linearMoves(2), ids[0], ec);
  robot().moveAppend(linearMoves(1), ids[1], ec);
  // Reports five and six are the first command of the batch finishing and the second failing.
  ASSERT_TRUE(heard.waitFor(6));
  std::this_thread::sleep_for(100ms);
  const auto after = heard.all();
  ASSERT_EQ(after.size(), 6u);
  EXPECT_EQ(entry<std::string>(after[5], "cmdID"), ids[0]);
  // The failure reaches the callback under the batch's id, with the controller's -50 as its error
  // and reachTarget false.
  EXPECT_EQ(entry<std::error_code>(after[5], "error").value(), -50);
  EXPECT_FALSE(entry<bool>(after[5], "reachTarget"));
  // Three move.l requests in all: the two earlier batches and the failed one; the held single was
  // never sent.
  EXPECT_EQ(command().log().count("move.l"), 3u) << "the held batch was dropped, never sent";
}

}  // namespace
}  // namespace velmora
