#pragma once
// Typed tests over every robot class of the library, each against a simulator that is its own
// arm: the class's name for the simulator's --arm and the tests' names, and how it connects.

#include <gtest/gtest.h>

#include <velmora/robots.h>

#include <memory>
#include <string>
#include <type_traits>

#include "support/loopback.h"
#include "velmora_sim/simulator.h"

template <class Robot>
struct Named;
#define VELMORA_NAMED(R)                      \
  template <>                                 \
  struct Named<velmora::R> {                  \
    static constexpr const char* kClass = #R; \
  }
VELMORA_NAMED(OstraLiteRobot);
VELMORA_NAMED(OstraRobot);
VELMORA_NAMED(OstraMaxRobot);
VELMORA_NAMED(LynRobot);
VELMORA_NAMED(Sorn3Robot);
VELMORA_NAMED(Sorn4Robot);
VELMORA_NAMED(StandardRobot);
#undef VELMORA_NAMED

template <class Robot>
std::unique_ptr<Robot> connect(const std::string& address) {
  // The industrial arms of three and four joints never send a local address.
  if constexpr (std::is_constructible_v<Robot, std::string, std::string>) {
    return std::make_unique<Robot>(address, address);
  } else {
    return std::make_unique<Robot>(address);
  }
}

/// A simulator on the test's own address that is the arm of `Robot`, moving it as requests
/// come at a tenth of real time.
template <class Robot>
class ArmOfClass : public ::testing::Test {
 protected:
  ArmOfClass() {
    velmora_sim::SimulatorOptions options;
    options.address = address_;
    options.arm = Named<Robot>::kClass;
    options.followArm = true;
    options.timeScale = 0.1;
    sim_ = std::make_unique<velmora_sim::Simulator>(options);
  }

  const std::string address_ = testLoopbackAddress();
  std::unique_ptr<velmora_sim::Simulator> sim_;
};

using EveryRobotClass =
    ::testing::Types<velmora::OstraLiteRobot, velmora::OstraRobot, velmora::OstraMaxRobot, velmora::LynRobot,
                     velmora::Sorn3Robot, velmora::Sorn4Robot, velmora::StandardRobot>;

/// Names the typed tests after their class.
struct ClassName {
  template <class Robot>
  static std::string GetName(int) {
    return Named<Robot>::kClass;
  }
};
