#pragma once
// Which robot class drives which controller: the library checks a controller's work type and
// joint count ("sys.info") against the class, and a user whose program picked another class
// needs the name of the right one, which the exception's text (the controller's type) does not
// give.

#include <cstdint>
#include <string>

#include <velmora/types.h>

namespace velmora::internal {

/// The robot classes that drive a controller of this work type (1 collaborative, 0 industrial)
/// and joint count: "OstraRobot", "OstraMaxRobot or LynRobot", ...; "no robot class of this
/// library" for any other.
const char* robotClassesFor(int workType, int jointCount) noexcept;

/// Logs at error level, before the wrong-class exception, what the controller at `address` is
/// and which class drives it: "uid: {} | 10.0.0.5 reports type "Sim-C7": a collaborative arm with
/// 7 joints, driven by OstraMaxRobot or LynRobot; this robot class drives a collaborative arm
/// with 6 joints".
void logWrongArm(const std::string& address, const Info& info, int workType, int expectedWorkType,
                 std::uint16_t expectedJoints) noexcept;

}  // namespace velmora::internal
