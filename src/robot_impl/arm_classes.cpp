/*
 * Names the robot classes of this library that fit an arm's kind and joint count, and logs an
 * error when a connected arm does not match the class in use, including the classes that would
 * drive it.
 */
#include "robot_impl/arm_classes.h"

#include "common/globals.h"
#include "common/logging.h"

namespace velmora::internal {

namespace {

// Work type 1 reads as collaborative; every other value, 2 included, reads as industrial.
const char* kindName(int workType) noexcept { return workType == 1 ? "a collaborative arm" : "an industrial arm"; }

}  // namespace

// Only work types 0 and 1 have classes. For example, (1, 7) gives two class names, while (0, 5) or
// (2, 6) gives the fallback text.
const char* robotClassesFor(int workType, int jointCount) noexcept {
  if (workType == 1) {
    switch (jointCount) {
      case 5:
        return "OstraLiteRobot";
      case 6:
        return "OstraRobot";
      case 7:
        return "OstraMaxRobot or LynRobot";
      default:
        break;
    }
  } else if (workType == 0) {
    switch (jointCount) {
      case 3:
        return "Sorn3Robot";
      case 4:
        return "Sorn4Robot";
      case 6:
        return "StandardRobot";
      default:
        break;
    }
  }
  return "no robot class of this library";
}

void logWrongArm(const std::string& address, const Info& info, int workType, int expectedWorkType,
                 std::uint16_t expectedJoints) noexcept {
  // A throw from formatting or logging is swallowed; it would otherwise end the program, since the
  // function is noexcept.
  try {
    globalLogger()->error(
        "uid: {} | {} reports type \"{}\": {} with {} joints, driven by {}; this robot class drives {} with {} joints",
        logUid, address, info.type, kindName(workType), info.joint_num, robotClassesFor(workType, info.joint_num),
        kindName(expectedWorkType), expectedJoints);
  } catch (...) {
  }
}

}  // namespace velmora::internal
