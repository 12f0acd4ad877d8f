// Robot handles of the flat C interface against the simulator: every arm class in every
// constructor form, what a refused or failed creation leaves, calls from several threads, and
// what destruction closes. The managed tests cover the same exports under Mono; these run in
// the sanitizer builds too.
#include "common/case_name.h"
#include "native/robot_handle.h"

#include <velmora/error.h>
#include <velmora/exception.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "managed/abi_test_support.h"
#include "native/abi_codec.h"
#include "robot_impl/robot_fixture.h"

namespace velmora::internal {
namespace {

using namespace std::chrono_literals;

// Simulated controller info for an arm. type is "workType-joints", for example "industrial-6", and
// the tests compare it with what crosses back.
velmora_sim::ControllerInfo arm(int joints, const char* workType) {
  velmora_sim::ControllerInfo info;
  info.jointCount = joints;
  info.workType = workType;
  info.type = workType + std::string("-") + std::to_string(joints);
  return info;
}

// True only when the handle's variant holds a Robot* and its model is a Model_T<N>, so both the
// class and the joint count must match.
template <class Robot, unsigned short N>
bool holds(const vel_robot& handle) {
  return std::holds_alternative<Robot*>(handle.object) && dynamic_cast<Model_T<N>*>(handle.model.get()) != nullptr;
}

class RobotExportsTest : public RobotTest {
 protected:
  // Creates through the export and expects success. Each id must exceed the previous one, so ids
  // within one test rise strictly; on failure the returned handle stays null.
  vel_robot* create(std::int32_t kind, std::int32_t form) {
    vel_robot* robot = nullptr;
    std::int64_t id = 0;
    const std::string a = address();
    EXPECT_EQ(vel_robot_create(kind, form, a.c_str(), a.c_str(), &robot, &id), VEL_OK) << takeLastException();
    EXPECT_GT(id, lastId_);
    lastId_ = id;
    return robot;
  }

  std::int64_t lastId_ = 0;
};

struct ArmCase {
  std::int32_t kind;
  velmora_sim::ControllerInfo info;
  // Check that the handle holds this kind's class and model.
  bool (*isRightClass)(const vel_robot&);
  // Whether this kind accepts the remote-local form, which also passes a local address.
  bool takesLocal;
};

// The SORN kinds take no local address. The two 7-joint cobot kinds share the same info and differ
// only in the class they build.
const ArmCase kArmCases[] = {
    {VEL_ROBOT_SORN3, arm(3, "industrial"), holds<Sorn3Robot, 3>, false},
    {VEL_ROBOT_SORN4, arm(4, "industrial"), holds<Sorn4Robot, 4>, false},
    {VEL_ROBOT_STANDARD, arm(6, "industrial"), holds<StandardRobot, 6>, true},
    {VEL_ROBOT_OSTRA_LITE, arm(5, "cobot"), holds<OstraLiteRobot, 5>, true},
    {VEL_ROBOT_OSTRA, arm(6, "cobot"), holds<OstraRobot, 6>, true},
    {VEL_ROBOT_OSTRA_MAX, arm(7, "cobot"), holds<OstraMaxRobot, 7>, true},
    {VEL_ROBOT_LYN, arm(7, "cobot"), holds<LynRobot, 7>, true},
};

void PrintTo(const ArmCase& c, std::ostream* out) {
  *out << velmora_test::caseName(c.info.type + " kind " + std::to_string(c.kind));
}

class RobotExportsArms : public RobotExportsTest, public ::testing::WithParamInterface<ArmCase> {};

TEST_P(RobotExportsArms, BuiltWithItsModelInEveryConstructorForm) {
  const ArmCase& c = GetParam();
  // Taken once; every form must bring the count back here after its destroy.
  const std::int64_t live = liveHandles();
  sim().setInfo(c.info);
  for (const std::int32_t form : {VEL_CONSTRUCT_UNCONNECTED, VEL_CONSTRUCT_REMOTE, VEL_CONSTRUCT_REMOTE_LOCAL}) {
    // Cleared per form so the message counts below belong to this creation alone.
    command().log().clear();
    // Kinds without a local address refuse the remote-local form at creation: status, a text, and
    // a null handle.
    if (form == VEL_CONSTRUCT_REMOTE_LOCAL && !c.takesLocal) {
      vel_robot* robot = nullptr;
      std::int64_t id = 0;
      EXPECT_EQ(vel_robot_create(c.kind, form, "1.2.3.4", "", &robot, &id), VEL_STD_EXCEPTION);
      EXPECT_EQ(takeLastException(), "this robot class takes no local address");
      EXPECT_EQ(robot, nullptr);
      continue;
    }
    vel_robot* robot = create(c.kind, form);
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(liveHandles(), live + 1);
    EXPECT_EQ(robot->kind, c.kind);
    EXPECT_TRUE(c.isRightClass(*robot));
    // Only connected forms ask for sys.info, once each. Only the remote-local form sends eci.ip.
    EXPECT_EQ(command().log().count("sys.info"), form == VEL_CONSTRUCT_UNCONNECTED ? 0u : 1u);
    EXPECT_EQ(command().log().count("eci.ip"), form == VEL_CONSTRUCT_REMOTE_LOCAL ? 1u : 0u);
    if (form == VEL_CONSTRUCT_UNCONNECTED) {
      // An unconnected handle has to connect before the info query below can reach the controller.
      ASSERT_EQ(vel_robot_connect(robot, address().c_str(), ""), VEL_OK) << takeLastException();
    }

    vel_buf* info = nullptr;
    // ec starts at {-1,-1} so a call that leaves it untouched fails the value check.
    vel_err ec{-1, -1};
    ASSERT_EQ(vel_robot_info(robot, &info, &ec), VEL_OK);
    EXPECT_EQ(ec.value, 0);
    // The info blob is read in order: the serial text, two texts not checked here, the type text,
    // then the joint count as an i32.
    BlobReader r(reinterpret_cast<const std::uint8_t*>(info->bytes.data()),
                 static_cast<std::int64_t>(info->bytes.size()));
    EXPECT_EQ(r.text(), "VELSIM0000000001");
    r.text();
    r.text();
    EXPECT_EQ(r.text(), c.info.type);
    EXPECT_EQ(r.i32(), c.info.jointCount);
    EXPECT_EQ(vel_buf_free(info), VEL_OK);
    EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
    EXPECT_EQ(liveHandles(), live);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryArmClass, RobotExportsArms, ::testing::ValuesIn(kArmCases), [](const auto& info) {
  return velmora_test::caseName(info.param.info.type + " kind " + std::to_string(info.param.kind));
});

TEST_F(RobotExportsTest, RefusedOrFailedCreationLeavesNothing) {
  struct Case {
    std::int32_t kind;
    std::int32_t form;
    std::string text;
  };
  sim().setInfo(arm(6, "industrial"));
  std::string mismatch;
  {
    // The robot takes the language from the environment when it is built; the expected text
    // is made under the same language.
    vel_robot* robot = create(VEL_ROBOT_STANDARD, VEL_CONSTRUCT_UNCONNECTED);
    // The ExecutionException text for a controller of type "industrial-6". It is expected when a
    // class other than the 6-joint industrial one is created against this controller.
    mismatch = ExecutionException(std::string(messageText(13)) + "industrial-6").what();
    EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
  }
  // Unknown kinds and unknown forms are refused with their own texts. OSTRA and SORN3 get the
  // type-mismatch text. In every row robot and id stay at their starting values and the live count
  // does not move.
  const Case cases[] = {
      {7, VEL_CONSTRUCT_REMOTE, "unknown robot kind 7"},  {-1, VEL_CONSTRUCT_REMOTE, "unknown robot kind -1"},
      {VEL_ROBOT_OSTRA, 3, "unknown constructor form 3"}, {VEL_ROBOT_OSTRA, VEL_CONSTRUCT_REMOTE, mismatch},
      {VEL_ROBOT_SORN3, VEL_CONSTRUCT_REMOTE, mismatch},
  };
  const std::int64_t live = liveHandles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    vel_robot* robot = nullptr;
    std::int64_t id = 0;
    EXPECT_EQ(vel_robot_create(c.kind, c.form, address().c_str(), "", &robot, &id), VEL_STD_EXCEPTION);
    EXPECT_EQ(takeLastException(), c.text);
    EXPECT_EQ(robot, nullptr);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(liveHandles(), live);
  }
  // Nothing of the failed robots stays connected.
  EXPECT_TRUE(command().waitForOpenConnections(0, 10s));
}

TEST_F(RobotExportsTest, NullArgumentsAreRefused) {
  vel_err ec{};
  std::int32_t state = 0;
  // A null handle is named in the text. Destroying null is a no-op returning VEL_OK.
  EXPECT_EQ(vel_robot_power_state(nullptr, &state, &ec), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: robot");
  EXPECT_EQ(vel_robot_destroy(nullptr), VEL_OK);
  // With every pointer null, the text names the robot output.
  EXPECT_EQ(vel_robot_create(VEL_ROBOT_OSTRA, VEL_CONSTRUCT_UNCONNECTED, nullptr, nullptr, nullptr, nullptr),
            VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: robot");

  vel_robot* robot = create(VEL_ROBOT_OSTRA_MAX, VEL_CONSTRUCT_REMOTE);
  EXPECT_EQ(vel_robot_power_state(robot, &state, nullptr), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: ec");
  EXPECT_EQ(vel_robot_posture(robot, 1, nullptr, &ec), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "null argument: pose");
  vel_buf* logs = nullptr;
  // A null level list with count 2 or -1 is refused as "bad level list". No user_log.query is sent
  // and logs stays null.
  EXPECT_EQ(vel_robot_query_controller_log(robot, 1, nullptr, 2, 0, &logs, &ec), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "bad level list");
  EXPECT_EQ(vel_robot_query_controller_log(robot, 1, nullptr, -1, 0, &logs, &ec), VEL_STD_EXCEPTION);
  EXPECT_EQ(takeLastException(), "bad level list");
  EXPECT_EQ(logs, nullptr);
  EXPECT_EQ(command().log().count("user_log.query"), 0u);
  EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
}

TEST_F(RobotExportsTest, ResultsAndCodesCrossTogether) {
  vel_robot* robot = create(VEL_ROBOT_OSTRA_MAX, VEL_CONSTRUCT_REMOTE_LOCAL);
  // A null reply to sys.posture still returns VEL_OK; the failure crosses in ec (257 in the SDK
  // category), and every pose slot is zeroed instead of keeping the 9s.
  command().script(velmora_sim::Form::get, "sys.posture", velmora_sim::Behaviour::reply(Json::Value::null).times(1));
  double pose[6] = {9, 9, 9, 9, 9, 9};
  vel_err ec{-1, -1};
  ASSERT_EQ(vel_robot_posture(robot, static_cast<std::int32_t>(CoordinateType::endInRef), pose, &ec), VEL_OK);
  EXPECT_EQ(ec.value, 257);
  EXPECT_EQ(ec.category, VEL_CATEGORY_SDK);
  for (double v : pose) EXPECT_EQ(v, 0.0);

  // Two stored entries and levels {2,2,0}, whose repeated 2 reaches the controller as a filter of
  // 2 levels. The entry set second crosses first.
  sim().system().setLog({{-3, "t1", "急停", "复位", "error"}, {1, "t2", "info", "", "info"}});
  const std::int32_t levels[] = {2, 2, 0};
  vel_buf* logs = nullptr;
  ASSERT_EQ(vel_robot_query_controller_log(robot, 5, levels, 3, 0, &logs, &ec), VEL_OK);
  EXPECT_EQ(ec.value, 0);
  BlobReader r(reinterpret_cast<const std::uint8_t*>(logs->bytes.data()),
               static_cast<std::int64_t>(logs->bytes.size()));
  ASSERT_EQ(r.count(1), 2u);
  // Each entry crosses as an i32 followed by three texts. The fifth field is not in the blob, as
  // the successful finish shows.
  EXPECT_EQ(r.i32(), 1);
  r.text();
  r.text();
  r.text();
  EXPECT_EQ(r.i32(), -3);
  EXPECT_EQ(r.text(), "t1");
  EXPECT_EQ(r.text(), "急停");
  EXPECT_EQ(r.text(), "复位");
  r.finish();
  EXPECT_EQ(vel_buf_free(logs), VEL_OK);
  const auto queries = command().log().withKey("user_log.query");
  ASSERT_EQ(queries.size(), 1u);
  EXPECT_EQ(queries.back().payload["filter"]["level"].size(), 2u);
  EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
}

// Four threads make 25 calls each on the same handle: 100 sys.power messages, each with status
// VEL_OK, ec 0 and state off.
TEST_F(RobotExportsTest, CallsFromSeveralThreadsShareOneHandle) {
  vel_robot* robot = create(VEL_ROBOT_OSTRA_MAX, VEL_CONSTRUCT_REMOTE);
  std::atomic<int> failures{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        std::int32_t state = -2;
        vel_err ec{-1, -1};
        if (vel_robot_power_state(robot, &state, &ec) != VEL_OK || ec.value != 0 ||
            state != static_cast<std::int32_t>(PowerState::off)) {
          ++failures;
        }
      }
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(command().log().count("sys.power"), 100u);
  EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
}

// The model shares the robot's link, so destroying the robot takes open connections from 1 to 0.
TEST_F(RobotExportsTest, DestroyingTheRobotAlsoClosesTheLinkItsModelShared) {
  vel_robot* robot = create(VEL_ROBOT_OSTRA_MAX, VEL_CONSTRUCT_REMOTE);
  ASSERT_TRUE(command().waitForOpenConnections(1, 10s));
  EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
  EXPECT_TRUE(command().waitForOpenConnections(0, 10s));
}

}  // namespace
}  // namespace velmora::internal
