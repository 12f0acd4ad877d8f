// The state stream across a controller restart under it: the link comes back by itself, and
// the stream either flows again or says it stopped; it never reads as silent zeros.

#include <gmock/gmock.h>

#include <velmora/error.h>

#include <optional>
#include <thread>

#include "robot/state_fixture.h"
#include "support/log_capture.h"

using namespace velmora;
using namespace std::chrono_literals;
using velmora::internal::messageText;
using velmora_sim::Behaviour;
using velmora_sim::Form;
using velmora_sim::Simulator;
using ::testing::HasSubstr;

namespace {

// Calls `updateRobotState` until a datagram comes, the stream throws or `bound` passes.
struct Outcome {
  bool resumed = false;
  std::string thrown;
};

Outcome awaitStream(BaseRobot& robot, std::chrono::seconds bound) {
  Outcome outcome;
  const auto end = std::chrono::steady_clock::now() + bound;
  try {
    while (std::chrono::steady_clock::now() < end) {
      if (robot.updateRobotState(50ms) != 0) {
        outcome.resumed = true;
        break;
      }
    }
  } catch (const RealtimeStateException& e) {
    outcome.thrown = e.what();
  }
  return outcome;
}

}  // namespace

struct RestartUnderStream {
  const char* name;
  std::function<void(Simulator&)> prepare;
  bool resumes;
};
const RestartUnderStream kRestartsUnderStream[] = {
    {"as it was", nullptr, true},
    {"refusing the fields",
     [](Simulator& s) { s.command().script(Form::set, "eci.fields.out", Behaviour::reply(-1).times(1)); }, false},
    {"refusing to publish",
     [](Simulator& s) { s.command().script(Form::command, "eci.pub.start", Behaviour::reply(-1).times(1)); }, false},
    // Accepts, and never publishes.
    {"silent after accepting",
     [](Simulator& s) { s.command().script(Form::command, "eci.pub.start", Behaviour::reply(0).times(1)); }, false},
};

using RestartUnderStreamTest = RowTest<RestartUnderStream, StateStreamTest>;

TEST_P(RestartUnderStreamTest, AControllerRestartedUnderARunningStream) {
  internal::LinkOptions options;
  options.firstPacketWait = 2s;
  const RestartUnderStream& c = GetParam();
  auto robot = connect<OstraMaxRobot>(7, options);
  robot->startReceiveRobotState(2ms, {"psi_m"});
  ASSERT_NE(robot->updateRobotState(5s), 0u);
  const auto port = sim().state().targetPort();

  restartSim(300ms, c.prepare);
  // What the old controller sent before it went: the reconnection comes about a second after
  // the loss, so nothing of the new one is among these.
  while (robot->updateRobotState(0ns) != 0) {
  }
  const Outcome outcome = awaitStream(*robot, 20s);
  EXPECT_EQ(outcome.resumed, c.resumes) << outcome.thrown;
  EXPECT_EQ(outcome.thrown.empty(), c.resumes) << "no datagram and no exception within 20 s: silent zeros";
  if (!c.resumes) {
    EXPECT_THAT(outcome.thrown, HasSubstr(messageText(7)));
  }

  // The new controller was told where the stream goes and what it carries.
  EXPECT_THAT(last("eci.ip").payload, JsonIs("\"" + address() + "\""));
  EXPECT_THAT(last("eci.fields.out").payload, JsonIs(R"(["psi_m"])"));
  if (c.resumes) {
    EXPECT_THAT(last("eci.port").payload, JsonIs(R"({"broadcast_in": )" + std::to_string(port) + "}"));
    EXPECT_THAT(last("eci.pub.start").payload, JsonIs("2"));
    // From the new controller: the old one's were read before it came up.
    EXPECT_NE(robot->updateRobotState(5s), 0u);
    EXPECT_GT(sim().state().sentCount(), 0u);
  }
  // Either way a stop and a new start work against the new controller.
  robot->stopReceiveRobotState();
  robot->startReceiveRobotState(2ms, {"psi_m"});
  EXPECT_NE(robot->updateRobotState(5s), 0u);
  robot->stopReceiveRobotState();
}

INSTANTIATE_TEST_SUITE_P(Each, RestartUnderStreamTest, ::testing::ValuesIn(kRestartsUnderStream), ByName());

TEST_F(StateStreamTest, ARestartWithoutAStreamStillTellsTheLocalAddress) {
  auto robot = connect<OstraMaxRobot>(7);
  restartSim();
  ASSERT_TRUE(command().log().waitFor([](const velmora_sim::Request& r) { return r.key == "eci.ip"; }, 10s));
  EXPECT_THAT(last("eci.ip").payload, JsonIs("\"" + address() + "\""));
  EXPECT_EQ(command().log().count("eci.pub.start"), 0u) << "no stream was running";
  // Without the address the new controller would not know where to publish.
  robot->startReceiveRobotState(2ms, {"psi_m"});
  EXPECT_NE(robot->updateRobotState(5s), 0u);
}

// Read only once the new controller has accepted to publish (and then stays silent): what the
// old one left in the socket is still read, oldest first, but must not pass for the new stream.
TEST_F(StateStreamTest, WhatTheOldControllerLeftQueuedIsNoSignOfTheNewStream) {
  // Whether the system stamps the old controller's datagrams as they arrive or (until its
  // stamping is switched on) as they are read, none passes for the new stream.
  internal::LinkOptions options;
  options.firstPacketWait = 2s;
  auto robot = connect<OstraMaxRobot>(7, options);
  robot->startReceiveRobotState(2ms, {"psi_m"});
  ASSERT_NE(robot->updateRobotState(5s), 0u);
  // Some more left in the socket for after the restart.
  const auto sent = sim().state().sentCount();
  ASSERT_TRUE(waitUntil([&] { return sim().state().sentCount() >= sent + 20; }, 10s));
  restartSim(300ms,
             [](Simulator& s) { s.command().script(Form::command, "eci.pub.start", Behaviour::reply(0).times(1)); });
  ASSERT_TRUE(command().log().waitFor([](const velmora_sim::Request& r) { return r.key == "eci.pub.start"; }, 10s));
  // Its acceptance handled too, so the last deadline is set: the link handles replies in the
  // order they come, and this one comes after it.
  std::error_code ec;
  robot->operationState(ec);
  ASSERT_FALSE(ec);

  int old = 0;
  std::string thrown;
  const auto end = std::chrono::steady_clock::now() + 20s;
  try {
    while (std::chrono::steady_clock::now() < end) {
      if (robot->updateRobotState(50ms) != 0) ++old;
    }
  } catch (const RealtimeStateException& e) {
    thrown = e.what();
  }
  EXPECT_GT(old, 0) << "nothing was left queued: the case was not exercised";
  EXPECT_THAT(thrown, HasSubstr(messageText(7))) << "no exception within 20 s: silent zeros";
}

// The program stops its stream (or destroys the robot) while the library is restoring it after
// a restart, the controller's answer to the subscription late: the restore ends there, and
// nothing of it reaches the controller after the program's stop.
struct StopDuringRestore {
  const char* name;
  bool destroy;
};
const StopDuringRestore kStopsDuringRestore[] = {{"a stop", false}, {"a destruction", true}};

using StopDuringRestoreTest = RowTest<StopDuringRestore, StateStreamTest>;

TEST_P(StopDuringRestoreTest, EndsTheRestoreInFlight) {
  std::unique_ptr<OstraMaxRobot> robot = connect<OstraMaxRobot>(7);
  robot->startReceiveRobotState(2ms, {"psi_m"});
  ASSERT_NE(robot->updateRobotState(1s), 0u);
  restartSim(300ms, [](Simulator& s) {
    s.command().script(Form::set, "eci.fields.out", Behaviour::reply(0).after(800ms).times(1));
  });
  ASSERT_TRUE(command().log().waitFor([](const velmora_sim::Request& r) { return r.key == "eci.fields.out"; }, 10s));
  if (GetParam().destroy) {
    robot.reset();
  } else {
    robot->stopReceiveRobotState();
  }
  ASSERT_TRUE(command().log().waitFor([](const velmora_sim::Request& r) { return r.key == "eci.pub.stop"; }, 5s));
  std::this_thread::sleep_for(1500ms);  // the late answer came and went
  std::vector<std::string> afterStop;
  bool stopped = false;
  for (const auto& r : command().log().all()) {
    if (stopped && r.form != Form::watch) afterStop.push_back(r.key);
    stopped = stopped || r.key == "eci.pub.stop";
  }
  EXPECT_THAT(afterStop, ::testing::IsEmpty());
  EXPECT_EQ(command().log().count("eci.pub.start"), 0u);
  EXPECT_FALSE(sim().state().running()) << "the controller publishes to a closed port";
}

INSTANTIATE_TEST_SUITE_P(Each, StopDuringRestoreTest, ::testing::ValuesIn(kStopsDuringRestore), ByName());
