// Destroying the handles of the flat interface (as disposing or finalizing their managed objects
// does) leaves no descriptor and no thread of them behind: what the library keeps to take up the
// next link (idle I/O threads and their loop descriptors) goes once no link comes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "managed/abi_test_support.h"
#include "native/extension_handles.h"
#include "network/tcp/io_threads.h"
#include "network/tcp/loop_descriptors.h"
#include "robot_impl/robot_fixture.h"
#include "support/loopback.h"
#include "support/process_stats.h"
#include "velmora_sim/simulator.h"

namespace velmora::internal {
namespace {

using namespace std::chrono_literals;

// Idle threads wait 5 s for a body; a bound for "never", not a latency.
constexpr auto kSettle = 20s;

class HandleRelease : public ScratchCwd, public ::testing::Test {
 protected:
  HandleRelease() : sim_(options()) {}

  static velmora_sim::SimulatorOptions options() {
    velmora_sim::SimulatorOptions o;
    o.address = testLoopbackAddress();
    o.upgradeService = true;
    return o;
  }

  /// A robot with `ethercats` EtherCAT handles made and destroyed, destroyed; then an upgrade
  /// client connected and destroyed.
  void useAndDestroy(int ethercats) {
    const std::string a = sim_.address();
    vel_robot* robot = nullptr;
    std::int64_t id = 0;
    ASSERT_EQ(vel_robot_create(VEL_ROBOT_OSTRA_MAX, VEL_CONSTRUCT_REMOTE_LOCAL, a.c_str(), a.c_str(), &robot, &id),
              VEL_OK)
        << takeLastException();
    for (int i = 0; i < ethercats; ++i) {
      vel_ethercat* ethercat = nullptr;
      ASSERT_EQ(vel_robot_ethercat(robot, &ethercat), VEL_OK) << takeLastException();
      EXPECT_EQ(vel_ethercat_destroy(ethercat), VEL_OK);
    }
    EXPECT_EQ(vel_robot_destroy(robot), VEL_OK);
    vel_upgrade* upgrade = nullptr;
    ASSERT_EQ(vel_upgrade_create(a.c_str(), 1, &upgrade), VEL_OK) << takeLastException();
    EXPECT_EQ(vel_upgrade_destroy(upgrade), VEL_OK);
  }

  /// Nothing kept for a next link: no idle I/O thread, no loop descriptors.
  static bool settled() { return IoThreads::idleCount() == 0 && keptLoopDescriptors() == 0; }

  velmora_sim::Simulator sim_;
};

TEST_F(HandleRelease, DestroyedHandlesLeaveNoDescriptorOrThread) {
  // Once first: the global log, and the robot log the process keeps per controller, stay open.
  useAndDestroy(1);
  ASSERT_TRUE(waitUntil(settled, kSettle));
  const int fds = openFdCount();
  const int threads = threadCount();
  const std::int64_t handles = liveHandles();

  useAndDestroy(30);
  EXPECT_EQ(liveHandles(), handles);
  EXPECT_TRUE(waitUntil([&] { return openFdCount() <= fds && threadCount() <= threads; }, kSettle))
      << "descriptors " << openFdCount() << " (" << fds << " before), threads " << threadCount() << " (" << threads
      << " before)";
  EXPECT_TRUE(settled());
}

}  // namespace
}  // namespace velmora::internal
