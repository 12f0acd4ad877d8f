// Robot objects of the public API: construction and connection per family, what failures
// become, the connection handler, what destruction and disconnection leave behind.
#include <gmock/gmock.h>

#include <velmora/error.h>
#include <velmora/exception.h>
#include <velmora/robots.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "robot/robot_fixture.h"
#include "support/link_options.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;
using Clock = std::chrono::steady_clock;

/// Reaches the implementation of a concrete robot, for driving the state receiver.
template <class Robot>
struct Exposed : Robot {
  using Robot::Robot;
  using BaseRobot::impl;
};

// Builds the controller info the simulator announces, deriving the type from work type and joint
// count, so arm(6, "cobot") gives type "cobot-6" and the default version "3.1.0".
velmora_sim::ControllerInfo arm(int joints, const char* workType, const char* version = "3.1.0") {
  velmora_sim::ControllerInfo info;
  info.jointCount = joints;
  info.workType = workType;
  info.version = version;
  info.type = workType + std::string("-") + std::to_string(joints);
  return info;
}

// Gives these tests a fixture of their own on the shared simulator fixture, and serves as the base
// that the row tests below are built on.
class LifecycleTest : public RobotSimTest {};

// One row per robot family: the info the simulator announces, how to build the connecting robot
// from one address, how to reconnect it from its stored addresses, and whether it sends the local
// address under "eci.ip".
struct Family {
  const char* name;
  velmora_sim::ControllerInfo info;
  std::function<std::unique_ptr<BaseRobot>(const std::string&)> build;
  std::function<void(BaseRobot&, std::error_code&)> reconnect;
  bool sendsLocal;
};
// Both 6-axis families take the same address twice; the 3-axis one takes a single address and
// sends no "eci.ip". The reconnect lambdas cast down because connectToRobot(ec) is called on the
// concrete class.
const Family kFamilies[] = {
    {"cobot 6", arm(6, "cobot"), [](const std::string& a) { return std::make_unique<OstraRobot>(a, a); },
     [](BaseRobot& r, std::error_code& ec) { dynamic_cast<OstraRobot&>(r).connectToRobot(ec); }, true},
    {"industrial 6", arm(6, "industrial"), [](const std::string& a) { return std::make_unique<StandardRobot>(a, a); },
     [](BaseRobot& r, std::error_code& ec) { dynamic_cast<StandardRobot&>(r).connectToRobot(ec); }, true},
    {"industrial 3", arm(3, "industrial"), [](const std::string& a) { return std::make_unique<Sorn3Robot>(a); },
     [](BaseRobot& r, std::error_code& ec) { dynamic_cast<Sorn3Robot&>(r).connectToRobot(ec); }, false},
};

using FamilyConnectTest = RowTest<Family, LifecycleTest>;

// The info is set before the robot is built because its constructor connects. The log is cleared
// so that only this robot's "eci.ip" sends are counted.
TEST_P(FamilyConnectTest, OneClassOfEachFamilyConnectsAndReconnects) {
  const Family& c = GetParam();
  sim().setInfo(c.info);
  command().log().clear();
  auto robot = c.build(address());
  std::error_code ec;
  const Info info = robot->robotInfo(ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(info.joint_num, c.info.jointCount);
  EXPECT_EQ(info.type, c.info.type);
  EXPECT_EQ(info.id, "VELSIM0000000001");
  EXPECT_EQ(command().log().count("eci.ip"), c.sendsLocal ? 1u : 0u);
  if (c.sendsLocal) {
    // The local address travels as a JSON string, the address in quotes.
    EXPECT_THAT(last("eci.ip").payload, JsonIs('"' + address() + '"'));
  }

  robot->disconnectFromRobot(ec);
  EXPECT_FALSE(ec);
  // After disconnecting, the info query fails with 256 and leaves joint_num at zero.
  EXPECT_FALSE(robot->robotInfo(ec).joint_num);
  EXPECT_EQ(ec.value(), 256);
  // Reconnecting without addresses depends on the ones stored at construction, so it succeeds only
  // if disconnecting kept them.
  c.reconnect(*robot, ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(robot->robotInfo(ec).joint_num, c.info.jointCount);
  // A restarted controller would not know where to stream.
  EXPECT_EQ(command().log().count("eci.ip"), c.sendsLocal ? 2u : 0u) << "the stored address is sent again";
}

INSTANTIATE_TEST_SUITE_P(Each, FamilyConnectTest, ::testing::ValuesIn(kFamilies), ByName());

TEST_F(LifecycleTest, FailuresLeaveTheirExceptionOrCode) {
  // Controller of another kind: the constructor throws, the code form gives 266.
  sim().setInfo(arm(6, "industrial"));
  // The same 6-axis arm, announced as industrial and then as a cobot with version 3.0.9 instead of
  // 3.1.0, makes the cobot constructor throw two different exception types.
  EXPECT_THROW(OstraRobot(address(), address()), ExecutionException);
  sim().setInfo(arm(6, "cobot", "3.0.9"));
  EXPECT_THROW(OstraRobot(address(), address()), ProtocolException);

  sim().setInfo(arm(6, "cobot"));
  // Connecting with addresses stores them; the controller then grows to 7 joints, so reconnecting
  // from the stored addresses reports 266 instead of throwing.
  OstraRobot robot;
  robot.connectToRobot(address(), address());
  sim().setInfo(arm(7, "cobot"));
  std::error_code ec;
  robot.connectToRobot(ec);
  EXPECT_EQ(ec.value(), 266);

  // A refused local address: the exception, and both addresses forgotten.
  sim().setInfo(arm(6, "cobot"));
  // Only the next "eci.ip" set is answered with -10101, so the later reconnect by code meets a
  // normal controller; its 256 comes from having no addresses left.
  command().script(Form::set, "eci.ip", Behaviour::reply(-10101).times(1));
  EXPECT_THROW(robot.connectToRobot(address(), address()), NetworkException);
  robot.connectToRobot(ec);
  EXPECT_EQ(ec.value(), 256);
}

TEST_F(LifecycleTest, AnUnansweredLocalAddressFailsEitherConnectionAndDisconnects) {
  // Built with a 300 ms request wait so that each silent "eci.ip" runs out quickly. The two
  // scripted silences cover one attempt in each form, and Exposed gives access to the service so
  // the test can check it was disconnected.
  auto robot = velmora::internal::RobotAssembly::build<Exposed<OstraMaxRobot>>(withRequestWait(300ms));
  robot->connectToRobot(address(), address());
  command().script(Form::set, "eci.ip", Behaviour::silent().times(2));
  // Left connected, every later request would wait out its time against a silent controller.
  std::error_code ec;
  robot->connectToRobot(ec);
  EXPECT_EQ(ec.value(), 263);
  EXPECT_FALSE(robot->impl().service->isConnected()) << "the code form";
  EXPECT_THROW(robot->connectToRobot(address(), address()), NetworkException);
  EXPECT_FALSE(robot->impl().service->isConnected()) << "the throwing form";
}

// With connections refused, the constructor and the default robot's connection both throw. The
// code form then gives 256, since the failed connection stored no address. The whole sequence is
// timed from one start.
TEST_F(LifecycleTest, ADeadAddressFailsAtOnceWith256) {
  command().refuse(true);
  const auto start = Clock::now();
  EXPECT_THROW(OstraMaxRobot(address(), address()), NetworkException);
  OstraMaxRobot robot;
  EXPECT_THROW(robot.connectToRobot(address(), ""), NetworkException);
  std::error_code ec;
  robot.connectToRobot(ec);
  EXPECT_EQ(ec.value(), 256);
  // Nothing listens: refused, not waited for (the link's connect wait is 5 s).
  EXPECT_LT(Clock::now() - start, 5s);
}

// "lost" for the lost link's exception (its text is in the language the robot chose), else
// the exception's text, or "none".
std::string thrown(const std::function<void()>& connect) {
  // Returns "none" if connect() throws nothing. Any exception other than NetworkException leaves
  // this helper and fails the test.
  try {
    connect();
    return "none";
  } catch (const NetworkException& e) {
    // The expected text is built through the same exception type from code 256's message, so the
    // comparison holds whatever language the message is in.
    const std::string lost = NetworkException(internal::makeErrorCode(256).message()).what();
    return e.what() == lost ? "lost" : e.what();
  }
}

// A lost-link row: step is the fault scripted on the "eci.port" get. construct builds a connecting
// robot that is destroyed when its lambda ends; make builds an unconnected one; connect and
// reconnect are the two ways back in.
struct LostLink {
  const char* name;
  Behaviour step;
  velmora_sim::ControllerInfo info;
  std::function<void(const std::string&)> construct;
  std::function<std::unique_ptr<BaseRobot>()> make;
  std::function<void(BaseRobot&, const std::string&)> connect;
  std::function<void(BaseRobot&, std::error_code&)> reconnect;
};

// The 3-axis arm sends no local address, so nothing after the ports would notice the loss.
LostLink cobotCase(const char* name, Behaviour step) {
  // A 7-joint cobot, connected with the same address twice.
  return LostLink{name,
                  step,
                  arm(7, "cobot"),
                  [](const std::string& a) { OstraMaxRobot robot(a, a); },
                  [] { return std::make_unique<OstraMaxRobot>(); },
                  [](BaseRobot& r, const std::string& a) { dynamic_cast<OstraMaxRobot&>(r).connectToRobot(a, a); },
                  [](BaseRobot& r, std::error_code& ec) { dynamic_cast<OstraMaxRobot&>(r).connectToRobot(ec); }};
}

// A 3-axis industrial arm, connected with a single address.
LostLink smallCase(const char* name, Behaviour step) {
  return LostLink{name,
                  step,
                  arm(3, "industrial"),
                  [](const std::string& a) { Sorn3Robot robot(a); },
                  [] { return std::make_unique<Sorn3Robot>(); },
                  [](BaseRobot& r, const std::string& a) { dynamic_cast<Sorn3Robot&>(r).connectToRobot(a); },
                  [](BaseRobot& r, std::error_code& ec) { dynamic_cast<Sorn3Robot&>(r).connectToRobot(ec); }};
}

// Each family meets each way of losing the link: a closed connection and a reset.
const LostLink kLostLinks[] = {
    cobotCase("cobot, closed", Behaviour::drop()),
    cobotCase("cobot, reset", Behaviour::reset()),
    smallCase("3 axes, closed", Behaviour::drop()),
    smallCase("3 axes, reset", Behaviour::reset()),
};

using LostLinkTest = RowTest<LostLink, LifecycleTest>;

TEST_P(LostLinkTest, ALinkLostWhileConnectingFailsEveryWayIn) {
  const LostLink& c = GetParam();
  sim().setInfo(c.info);
  command().script(Form::get, "eci.port", c.step.times(1));
  EXPECT_EQ(thrown([&] { c.construct(address()); }), "lost") << "connecting constructor";
  auto robot = c.make();
  command().script(Form::get, "eci.port", c.step.times(1));
  EXPECT_EQ(thrown([&] { c.connect(*robot, address()); }), "lost") << "connection with the addresses";
  c.connect(*robot, address());
  command().script(Form::get, "eci.port", c.step.times(1));
  std::error_code ec;
  c.reconnect(*robot, ec);
  EXPECT_EQ(ec.value(), 256) << "connection with a code";
  // The script is used up, so this reconnect meets a normal controller.
  c.reconnect(*robot, ec);
  EXPECT_FALSE(ec) << "a controller that stays connected";
}

INSTANTIATE_TEST_SUITE_P(Each, LostLinkTest, ::testing::ValuesIn(kLostLinks), ByName());

// A robot that never connected gives 256 for both disconnect and info, with an empty info. The
// event calls give 255 for move execution and 272 for safety.
TEST_F(LifecycleTest, DefaultConstructedRobotReportsWhatIsMissing) {
  OstraMaxRobot robot;
  std::error_code ec;
  robot.disconnectFromRobot(ec);
  EXPECT_EQ(ec.value(), 256);
  const Info info = robot.robotInfo(ec);
  EXPECT_EQ(ec.value(), 256);
  EXPECT_TRUE(info.id.empty() && info.version.empty() && info.joint_num == 0);
  // sdkVersion is static and answers without any connection.
  EXPECT_EQ(BaseRobot::sdkVersion(), "0.7.1");
  EXPECT_TRUE(robot.queryEventInfo(Event::moveExecution, ec).empty());
  EXPECT_EQ(ec.value(), 255);
  robot.setEventWatcher(
      Event::moveExecution, [](const EventInfo&) {}, ec);
  EXPECT_EQ(ec.value(), 255);
  EXPECT_TRUE(robot.queryEventInfo(Event::safety, ec).empty());
  EXPECT_EQ(ec.value(), 272);
}

TEST_F(LifecycleTest, TheConnectionHandlerSeesDropAndReconnect) {
  OstraMaxRobot robot(address(), address());
  std::mutex mutex;
  std::vector<bool> seen;
  // The handler runs on the link's thread, so each record is taken under the mutex the waits also
  // lock.
  robot.setConnectionHandler([&](bool up) {
    std::lock_guard<std::mutex> lock(mutex);
    seen.push_back(up);
  });
  // Replacing the handler while the link calls it is safe (the slot is locked, the call is not).
  std::atomic<bool> stop{false};
  // Keeps replacing the handler with one that records the same way, so the sequence is complete
  // whichever handler is installed when the link calls.
  std::thread replacer([&] {
    while (!stop)
      robot.setConnectionHandler([&](bool up) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(up);
      });
  });
  // The count of watch requests before the drop, so that a re-sent watch shows as an increase.
  const auto watches = command().log().count("move.last_error_with_setting");
  command().dropConnections();
  // Polls for up to 5 s until the recorded sequence equals expected exactly; an extra event makes
  // it fail.
  auto saw = [&](std::vector<bool> expected) {
    return waitUntil(
        [&] {
          std::lock_guard<std::mutex> lock(mutex);
          return seen == expected;
        },
        5s);
  };
  EXPECT_TRUE(saw({false}));
  EXPECT_TRUE(saw({false, true})) << "the link reconnects by itself";
  // The replacer is stopped and joined before the remaining checks, which do not need it.
  stop = true;
  replacer.join();
  EXPECT_TRUE(waitUntil([&] { return command().log().count("move.last_error_with_setting") > watches; }, 5s))
      << "the watches are sent again";
  std::error_code ec;
  EXPECT_EQ(robot.operationState(ec), OperationState::idle);
  EXPECT_FALSE(ec);
}

// A destruction row: the system state the simulator reports, whether a stream was started, and the
// request keys the destructor is expected to send, in order.
struct Destruction {
  const char* state;
  bool stream;
  std::vector<std::string> expected;
};
// In the idle state only "sys.state" is queried; the "idleing" state adds "move.pause", and a
// running stream adds "eci.pub.stop".
const Destruction kDestructions[] = {
    {"idle", false, {"sys.state"}},
    {"idleing", false, {"sys.state", "move.pause"}},
    {"idle", true, {"sys.state", "eci.pub.stop"}},
};

using DestructionTest = RowTest<Destruction, LifecycleTest>;

TEST_P(DestructionTest, DestructionPausesAMovingArmAndStopsTheStream) {
  const Destruction& c = GetParam();
  auto robot = std::make_unique<Exposed<OstraMaxRobot>>(address(), address());
  if (c.stream) startStream(robot->impl());
  sim().system().setState(c.state);
  // Cleared after setup so that only the destructor's requests are compared.
  command().log().clear();
  robot.reset();
  std::vector<std::string> keys;
  for (const auto& r : command().log().all()) {
    if (r.form != Form::watch) keys.push_back(r.key);  // motion control's unwatch aside
  }
  EXPECT_EQ(keys, c.expected);
}

// Two rows share the state "idle", so " streaming" is added to keep the test names distinct.
INSTANTIATE_TEST_SUITE_P(Each, DestructionTest, ::testing::ValuesIn(kDestructions), [](const auto& info) {
  return caseName(std::string(info.param.state) + (info.param.stream ? " streaming" : ""));
});

// Each of the two calls, disconnecting and reconnecting by code, is checked to send exactly one
// "eci.pub.stop" while a stream is running.
TEST_F(LifecycleTest, DisconnectingAndReconnectingStopAStreamFirst) {
  Exposed<OstraMaxRobot> robot(address(), address());
  std::error_code ec;
  startStream(robot.impl());
  command().log().clear();
  robot.disconnectFromRobot(ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(command().log().count("eci.pub.stop"), 1u);
  robot.connectToRobot(ec);
  ASSERT_FALSE(ec);
  startStream(robot.impl());
  command().log().clear();
  robot.connectToRobot(ec);
  EXPECT_FALSE(ec);
  EXPECT_EQ(command().log().count("eci.pub.stop"), 1u);
}

// With "sys.state" and "eci.pub.stop" both silent, the destructor waits out each request. The time
// taken must cover both waits, less 50 ms of tolerance, and stay under their sum plus 2 s.
TEST_F(LifecycleTest, DestructionAgainstASilentControllerIsBounded) {
  auto robot = velmora::internal::RobotAssembly::build<Exposed<OstraMaxRobot>>(withRequestWait(kSilentRequestWait));
  robot->connectToRobot(address(), address());
  startStream(robot->impl());
  command().script(Form::get, "sys.state", Behaviour::silent());
  command().script(Form::command, "eci.pub.stop", Behaviour::silent());
  const auto start = Clock::now();
  robot.reset();
  const auto took = Clock::now() - start;
  EXPECT_GE(took, 2 * kSilentRequestWait - 50ms) << "both waits were made";
  // Bounded: the two waits, with seconds to spare for a loaded machine.
  EXPECT_LT(took, 2 * kSilentRequestWait + 2s);
}

// The model, force control and EtherCAT objects are taken by value before the robot is destroyed.
TEST_F(LifecycleTest, ExtensionsOutliveTheRobot) {
  auto robot = std::make_unique<OstraMaxRobot>(address(), address());
  Model_T<7> model = robot->model();
  ForceControl_T<7> force = robot->forceControl();
  BaseEthercat ethercat = robot->ethercat();
  robot.reset();
  // The link the model and force control share lives on: notifications, a drop and the
  // reconnection reach no destroyed robot.
  command().notify(parseJson(R"({"safety.event.collision": true, "log.user": {"error": 1, "data": "x"}})"));
  command().dropConnections();
  // Two connections must open again after the drop before the calls are made.
  ASSERT_TRUE(command().waitForOpenConnections(2, 5s));
  std::error_code ec;
  model.calcFk({}, ec);
  // Each call is checked only for not failing with 256.
  EXPECT_NE(ec.value(), 256);
  force.fcStart(ec);
  EXPECT_NE(ec.value(), 256);
  ethercat.GetSlaveCount(ec);
  EXPECT_NE(ec.value(), 256);
}

}  // namespace
}  // namespace velmora
