// The robot against the simulated arm at a fast time scale: the stream follows a joint move to
// its target, a linear move takes its distance over its speed while the operation state says
// moving, a stop halts the arm until the motion continues, and a jog moves it by its step.
#include <gmock/gmock.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "robot/motion_robot_fixture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<double> kStart = {0.1, 0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001, 0.7000000000000001};

// One packet of the stream as the robot read it.
struct Sample {
  std::uint64_t ts = 0;
  std::vector<double> q;
};

class ArmMotionTest : public MotionRobotTest {
 protected:
  void SetUp() override {
    MotionRobotTest::SetUp();
    responder().followArm();
    std::error_code ec;
    robot().setEventWatcher(
        Event::moveExecution,
        [this](const EventInfo& info) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (std::any_cast<bool>(info.at("reachTarget"))) finished_.push_back(Clock::now());
        },
        ec);
    ASSERT_FALSE(ec);
  }

  std::size_t finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.size();
  }
  Clock::time_point finishedAt(std::size_t i) {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_.at(i);
  }

  /// Reads one packet of the stream within `wait` into `samples_`; false when none came.
  bool take(std::chrono::nanoseconds wait) {
    if (robot().updateRobotState(wait) == 0) return false;
    Sample sample;
    robot().getStateData("ts", sample.ts);
    robot().getStateData("q_m", sample.q);
    samples_.push_back(std::move(sample));
    return true;
  }
  /// Reads every packet already waiting.
  void takeWaiting() {
    while (take(0ns)) {
    }
  }
  /// Reads the stream until `done` holds, then every packet still waiting; false when 10 s
  /// passed first.
  bool streamUntil(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + 10s;
    bool held = false;
    while (!held && Clock::now() < deadline) {
      take(5ms);
      held = done();
    }
    takeWaiting();
    return held;
  }
  /// Reads the stream until `n` commands were reported finished and the newest packet shows
  /// the arm at `end`.
  bool streamUntilArrived(std::size_t n, const std::function<bool(const Sample&)>& end) {
    bool reported = false;
    return streamUntil([&] {
      reported = reported || finished() >= n;
      return reported && !samples_.empty() && end(samples_.back());
    });
  }
  /// Packets read that show the arm on its way, as `fraction` of it gives.
  std::size_t onTheWay(const std::function<double(const Sample&)>& fraction) const {
    return static_cast<std::size_t>(std::count_if(samples_.begin(), samples_.end(), [&](const Sample& s) {
      const double f = fraction(s);
      return f > 0 && f < 1;
    }));
  }

  std::vector<double> joints() {
    std::error_code ec;
    auto q = robot().jointPos(ec);
    EXPECT_FALSE(ec);
    return q;
  }

  std::mutex mutex_;
  std::vector<Clock::time_point> finished_;
  std::vector<Sample> samples_;
};

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// How far a joint is from `from` towards `to` (0 to 1).
double fraction(double q, double from, double to) { return (q - from) / (to - from); }

// The simulator's motion runs on its own clock, scaled: a move begun at a slow scale, 50 real
// seconds per second of motion, is still under way when the test reads its state or waits for the
// stream to show it on its way, however late the machine runs this thread, the simulator's or its
// publisher's; then a fast scale ends it. The stream's time stamps are the simulator's, taken with
// each packet's values, so a speed is timed on them, not on when the packets arrived.
constexpr double kHeld = 50;

TEST_F(ArmMotionTest, TheStreamFollowsAJointMoveToItsTargetAndStaysThere) {
  sim().arm().setTimeScale(kHeld);
  // The widest way, 0.4 rad at 0.4 rad/s: one second of motion, 100 ms here once released.
  const std::vector<double> target = {0.5, -0.2, 0.30000000000000004, 0.4, 0.9, 0.6000000000000001, 0.7000000000000001};
  auto way = [&](const Sample& s) { return fraction(s.q[0], kStart[0], target[0]); };
  std::string id;
  std::error_code ec;
  robot().moveAppend(std::vector<MoveAbsJCommand>{MoveAbsJCommand(JointPosition(target), 400, 0)}, id, ec);
  ASSERT_FALSE(ec);
  robot().startReceiveRobotState(2ms, {"q_m"});
  robot().moveStart(ec);
  ASSERT_FALSE(ec);
  ASSERT_TRUE(streamUntil([&] { return onTheWay(way) >= 3; })) << "the stream saw the arm on its way";
  sim().arm().setTimeScale(0.1);
  ASSERT_TRUE(streamUntilArrived(1, [&](const Sample& s) { return s.q == target; }));
  ASSERT_EQ(finished(), 1u);
  const std::vector<Sample>& samples = samples_;

  double last = 0;
  for (const auto& s : samples) {
    ASSERT_EQ(s.q.size(), 7u);
    const double f = way(s);
    EXPECT_GE(f, last - 1e-12) << "never back";
    EXPECT_LE(f, 1.0 + 1e-12) << "never past the target";
    // Every joint on the same fraction of its way.
    EXPECT_NEAR(fraction(s.q[1], kStart[1], target[1]), f, 1e-9);
    EXPECT_NEAR(fraction(s.q[4], kStart[4], target[4]), f, 1e-9);
    EXPECT_EQ(s.q[2], kStart[2]);
    last = f;
  }
  EXPECT_GE(onTheWay(way), 3u) << "the stream saw the arm on its way";
  EXPECT_EQ(samples.back().q, target);
  EXPECT_GT(samples.back().ts, samples.front().ts);
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(joints(), target) << "and there it stays";
}

TEST_F(ArmMotionTest, ALinearMoveTakesItsDistanceOverItsSpeedWhileTheStateIsMoving) {
  constexpr double kScale = 0.2;
  constexpr double kMotionMs = 0.1 / 0.1 * 1000;  // 0.1 m up at 100 mm/s
  sim().arm().setTimeScale(kHeld);
  std::error_code ec;
  EXPECT_EQ(robot().operationState(ec), OperationState::idle);
  CartesianPosition up{0.1, 0.2, 0.4, 0.4, 0.5, 0.6};
  up.elbow = kStart[6];
  auto way = [](const Sample& s) { return fraction(s.q[2], kStart[2], 0.4); };
  std::string id;
  robot().moveAppend(std::vector<MoveLCommand>{MoveLCommand(up, 100, 0)}, id, ec);
  robot().startReceiveRobotState(2ms, {"q_m"});
  const auto began = Clock::now();
  robot().moveStart(ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(robot().operationState(ec), OperationState::moving);

  // The climb's rate between two packets 100 ms apart gives the move's length in time.
  const Sample* first = nullptr;
  const Sample* latest = nullptr;
  auto climbTimed = [&] {
    first = nullptr;
    for (const auto& s : samples_) {
      if (way(s) <= 0 || way(s) >= 1) continue;
      if (!first) first = &s;
      latest = &s;
    }
    return first && latest->ts - first->ts >= 100;
  };
  ASSERT_TRUE(streamUntil(climbTimed));
  ASSERT_TRUE(climbTimed());  // again: the packets read last may have moved the list
  EXPECT_NEAR(double(latest->ts - first->ts) / (way(*latest) - way(*first)), kMotionMs * kHeld,
              0.2 * kMotionMs * kHeld);

  // Released: the rest of the way at the test's scale.
  const Sample held = samples_.back();
  const auto released = Clock::now();
  sim().arm().setTimeScale(kScale);
  ASSERT_TRUE(streamUntilArrived(1, [&](const Sample& s) { return way(s) >= 1; }));
  ASSERT_EQ(finished(), 1u);
  EXPECT_EQ(robot().operationState(ec), OperationState::idle) << "once the move was reported finished";
  const auto arrived = std::find_if(samples_.begin(), samples_.end(), [&](const Sample& s) { return way(s) >= 1; });
  ASSERT_NE(arrived, samples_.end());
  EXPECT_GE(double(arrived->ts - held.ts), 0.8 * (1 - way(held)) * kMotionMs * kScale)
      << "the stream's own clock saw the rest of the way take its time";
  // At most this much of the way was done before the release.
  const double heldWay = msBetween(began, released) / (kMotionMs * kHeld);
  EXPECT_GE(msBetween(released, finishedAt(0)), 0.8 * (1 - heldWay) * kMotionMs * kScale)
      << "reported when the motion ended, not before";
}

TEST_F(ArmMotionTest, StopHaltsTheArmMidWayAndMoveStartFinishesTheRest) {
  // 0.4 rad at 0.4 rad/s: two seconds here on the way out, so the arm seen a little on its way
  // is still seconds from the end when the stop reaches the controller, however late this
  // thread runs.
  sim().arm().setTimeScale(2);
  std::vector<double> target = kStart;
  target[0] = 0.5;
  std::string id;
  std::error_code ec;
  robot().moveAppend(std::vector<MoveAbsJCommand>{MoveAbsJCommand(JointPosition(target), 400, 0)}, id, ec);
  robot().moveStart(ec);
  ASSERT_FALSE(ec);
  ASSERT_TRUE(waitUntil([&] { return joints()[0] > 0.15; }, 10s));
  robot().stop(ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(requests().back().key, "move.pause");
  const auto halted = joints();
  EXPECT_GT(halted[0], 0.15);
  EXPECT_LT(halted[0], 0.5);
  // From here on 200 ms for the whole way: an arm still on its way would be at the end.
  sim().arm().setTimeScale(0.2);
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(joints(), halted) << "halted where it was";
  EXPECT_EQ(finished(), 0u);
  EXPECT_EQ(robot().operationState(ec), OperationState::idle);

  const auto resumed = Clock::now();
  robot().moveStart(ec);
  ASSERT_FALSE(ec);
  ASSERT_TRUE(waitUntil([&] { return finished() == 1; }, 10s));
  EXPECT_EQ(joints(), target);
  const double restMs = (0.5 - halted[0]) / 0.4 * 0.2 * 1000;
  EXPECT_GE(msBetween(resumed, finishedAt(0)), 0.8 * restMs) << "the rest of the way, at the same speed";
}

TEST_F(ArmMotionTest, AJogMovesTheArmByItsStepWhileItRuns) {
  sim().arm().setTimeScale(0.1);
  std::error_code ec;
  robot().startJog(JogOpt::Space::jointSpace, 1.0, 5.0, 1, true, ec);
  ASSERT_FALSE(ec);
  EXPECT_EQ(robot().operationState(ec), OperationState::jogging);
  const double end = kStart[1] + 5.0 * 3.141592653589793 / 180;
  ASSERT_TRUE(waitUntil([&] { return std::abs(joints()[1] - end) < 1e-12; }, 10s));
  robot().stop(ec);
  EXPECT_EQ(requests().back().key, "move.stop");
  EXPECT_EQ(robot().operationState(ec), OperationState::idle);
  EXPECT_NEAR(joints()[1], end, 1e-12);
}

}  // namespace
}  // namespace velmora
