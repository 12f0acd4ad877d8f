// Every arm of the simulator refuses a queued move it will not run the way a controller does, and
// a program using the public API alone hears of it: appended and started, a joint move past a
// limit and a Cartesian move out of reach each end in a moveExecution event with the controller's
// code and the command's id, and a valid move after them runs to its target.
#include <gmock/gmock.h>

#include <velmora/robots.h>

#include <any>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "motion_control/motion_fixture.h"
#include "sim/every_arm_class.h"
#include "support/process_stats.h"
#include "velmora_sim/arm_chain.h"
#include "velmora_sim/arm_model.h"

namespace {

using namespace std::chrono_literals;

// The event comes as the controller takes the request; this bounds only a hang.
constexpr auto kEventWait = 5s;

template <class Robot>
using QueuedRefusal = ArmOfClass<Robot>;
TYPED_TEST_SUITE(QueuedRefusal, EveryRobotClass, ClassName);

template <class T>
T entry(const velmora::EventInfo& info, const char* key) {
  return std::any_cast<T>(info.at(key));
}

TYPED_TEST(QueuedRefusal, EndsInAnEventWithTheCodeAndTheNextMoveRuns) {
  const velmora_sim::arm::ArmModel& model = *velmora_sim::arm::findArm(Named<TypeParam>::kClass);
  const auto robot = connect<TypeParam>(this->address_);
  std::error_code ec;
  robot->setPowerState(true, ec);
  ASSERT_FALSE(ec) << ec.message();
  Heard heard;
  robot->setEventWatcher(velmora::Event::moveExecution, heard.callback(), ec);
  ASSERT_FALSE(ec);
  const std::vector<double> start = robot->jointPos(ec);
  ASSERT_EQ(start.size(), model.joints());

  const auto expectRefused = [&](std::size_t nth, const std::string& id, int code) {
    ASSERT_TRUE(heard.waitFor(nth, kEventWait)) << "no event for " << id;
    const velmora::EventInfo info = heard.all()[nth - 1];
    EXPECT_EQ(entry<std::string>(info, "cmdID"), id);
    EXPECT_EQ(entry<std::error_code>(info, "error").value(), code);
    EXPECT_FALSE(entry<bool>(info, "reachTarget"));
  };

  std::vector<double> past = start;
  past[0] = model.upper[0] + 0.5;
  std::string id;
  robot->moveAppend(std::vector<velmora::MoveAbsJCommand>{{velmora::JointPosition(past), 200, 0}}, id, ec);
  ASSERT_FALSE(ec);
  robot->moveStart(ec);
  EXPECT_FALSE(ec);
  expectRefused(1, id, velmora_sim::arm::kJointsUnreachable);

  const velmora::CartesianPosition far({3.0, 3.0, 3.0, 3.14159, 0, 0});
  robot->moveAppend(std::vector<velmora::MoveLCommand>{{far, 200, 0}}, id, ec);
  ASSERT_FALSE(ec);
  robot->moveStart(ec);
  EXPECT_FALSE(ec);
  expectRefused(2, id,
                model.space == velmora_sim::arm::PoseSpace::toolAxis ? velmora_sim::arm::kFiveAxisUnreachable
                                                                     : velmora_sim::arm::kTargetUnreachable);

  std::vector<double> target = start;
  target[0] += 0.05;
  robot->moveAppend(std::vector<velmora::MoveAbsJCommand>{{velmora::JointPosition(target), 200, 0}}, id, ec);
  ASSERT_FALSE(ec);
  robot->moveStart(ec);
  EXPECT_FALSE(ec);
  ASSERT_TRUE(heard.waitFor(3, kEventWait));
  const velmora::EventInfo reached = heard.all()[2];
  EXPECT_EQ(entry<std::string>(reached, "cmdID"), id);
  EXPECT_EQ(entry<std::error_code>(reached, "error").value(), 0);
  EXPECT_TRUE(entry<bool>(reached, "reachTarget"));
  EXPECT_NEAR(robot->jointPos(ec)[0], target[0], 1e-9);
}

}  // namespace
