// calcIk of a pose calcFk gave is solved on every arm, through the public API: a pose the arm
// reached is reachable. The SCARAs are solved in closed form, either elbow branch, exactly.
#include <gmock/gmock.h>

#include <velmora/robots.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "sim/every_arm_class.h"
#include "velmora_sim/arm_chain.h"
#include "velmora_sim/arm_model.h"

namespace {

using velmora_sim::arm::ArmChain;
using velmora_sim::arm::Joints;
using velmora_sim::arm::Pose;

template <class Robot>
using ModelOfClass = ArmOfClass<Robot>;
TYPED_TEST_SUITE(ModelOfClass, EveryRobotClass, ClassName);

template <std::size_t N>
std::array<double, N> arrayOf(const std::vector<double>& values) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N && i < values.size(); ++i) out[i] = values[i];
  return out;
}

TYPED_TEST(ModelOfClass, CalcIkOfAPoseCalcFkGaveIsSolved) {
  const velmora_sim::arm::ArmModel& arm = *velmora_sim::arm::findArm(Named<TypeParam>::kClass);
  const auto robot = connect<TypeParam>(this->address_);
  auto model = robot->model();
  constexpr std::size_t N =
      decltype(model.calcIk(velmora::CartesianPosition(), std::declval<std::error_code&>()))().size();
  std::mt19937_64 random(57);
  for (int k = 0; k < 24; ++k) {
    std::vector<double> q(arm.joints());
    for (std::size_t i = 0; i < q.size(); ++i) {
      q[i] = std::uniform_real_distribution<double>(arm.lower[i], arm.upper[i])(random);
    }
    std::error_code ec;
    const velmora::CartesianPosition pose = model.calcFk(arrayOf<N>(q), ec);
    ASSERT_FALSE(ec) << ec.message();
    const auto back = model.calcIk(pose, ec);
    ASSERT_FALSE(ec) << "joint set " << k << ": " << ec.value();
    const velmora::CartesianPosition again = model.calcFk(back, ec);
    ASSERT_FALSE(ec);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(again.trans[i], pose.trans[i], 1e-6) << "joint set " << k;
  }
}

// Each branch of the elbow, whichever the search starts from: a place only the other branch
// reaches within the limits is reached by it, exactly.
TEST(ScaraInverse, TakesEitherElbowBranchExactly) {
  for (const char* name : {"Sorn3Robot", "Sorn4Robot"}) {
    SCOPED_TRACE(name);
    const ArmChain chain(*velmora_sim::arm::findArm(name));
    const velmora_sim::arm::ArmModel& arm = chain.model();
    const double inner = arm.rows[1].a;
    const double outer = arm.rows[2].a;
    for (const double elbow : {2.5, -2.5}) {
      // The mirror branch turns the base by twice this more: to 3.1 (or -3.1), past its limit
      // of 2.9 whichever way round.
      const double half = std::atan2(outer * std::sin(elbow), inner + outer * std::cos(elbow));
      Joints truth = arm.home;
      truth[0] = std::copysign(3.1, elbow) - 2 * half;
      truth[1] = elbow;
      truth[2] = arm.lower[2] / 3;
      const Pose pose = chain.forward(truth);
      for (const Joints& seed : {arm.home, Joints{0, -elbow, 0, 0}}) {
        Joints q;
        ASSERT_EQ(chain.inverse(pose, seed, q), 0);
        EXPECT_NEAR(q[1], elbow, 1e-12) << "the only branch within the limits";
        const Pose reached = chain.forward(q);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(reached[i], pose[i], 1e-12);
        EXPECT_NEAR(std::remainder(reached[5] - pose[5], 2 * 3.141592653589793), 0, 1e-12);
      }
    }
  }
}

}  // namespace
