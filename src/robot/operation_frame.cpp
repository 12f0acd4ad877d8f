/*
 * Implements the two shared state checks. Each returns true when the control object it needs
 * exists. Otherwise it sets ec and writes the caller's line at error level to both logs.
 */
#include "robot/operation_frame.h"

namespace velmora::internal {

bool requireMotionControl(const BaseRobot::Impl& impl, std::error_code& ec,
                          fmt::format_string<const LogUid&, const std::error_code&> line) noexcept {
  if (impl.motionControl) return true;
  ec = makeErrorCode(kUninitializedCode);
  logBoth(impl, spdlog::level::err, line, logUid, ec);
  return false;
}

bool requireRlTaskControl(const BaseRobot::Impl& impl, std::error_code& ec,
                          fmt::format_string<const LogUid&, std::string_view, const std::error_code&> line) noexcept {
  if (impl.rlTaskControl) return true;
  // A missing RL-task control is reported as a control-mode error, naming the current mode.
  ec = makeErrorCode(kControlModeErrorCode);
  logBoth(impl, spdlog::level::err, line, logUid, enumName(impl.motionControlMode.load()), ec);
  return false;
}

}  // namespace velmora::internal
