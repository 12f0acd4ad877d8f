#pragma once
// The force-control operations that differ only in their command and its limits run one body,
// inlined into each: an operation reaches its link's form directly.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <json/value.h>
#include <velmora/force_control.h>

#include <cstddef>
#include <limits>
#include <system_error>

#include "common/frame_inline.h"
#include "common/globals.h"
#include "common/result_codes.h"
#include "common/value_checks.h"
#include "force_control/force_control_impl.h"
#include "network/xservice/link_operation.h"

namespace velmora::internal {

inline constexpr double kLargestLimit = std::numeric_limits<double>::max();

struct LimitRule {
  const char* cmd;
  const char* name;
  double upper;      ///< of every element, or of the first three when `upperTail` differs
  double upperTail;  ///< of elements 3 to 5
};

// The lower end is 0 everywhere. "Largest finite double" refuses negative values, infinity and
// (through `inRange`) NaN.
inline const LimitRule& ruleOf(FcLimit limit) noexcept {
  static const LimitRule rules[] = {
      {"cart_vel_max", "setCartesianMaxVel", kLargestLimit, kLargestLimit},
      {"cart_ctrl_max_vel", "setCartesianControlMaxVel", 3.0, 10.0},
      {"cart_ctrl_max_wrench", "setCartesianControlMaxWrench", 1000.0, 1000.0},
      {"joint_vel_max", "setJointMaxVel", kLargestLimit, kLargestLimit},
      {"joint_momentum_max", "setJointMaxMomentum", kLargestLimit, kLargestLimit},
      {"joint_energy_max", "setJointMaxEnergy", kLargestLimit, kLargestLimit},
      {"jnt_ctrl_max_vel", "setJointControlMaxVel", 10.0, 10.0},
      {"jnt_ctrl_max_torque", "setJointControlMaxTorque", 1000.0, 1000.0},
      {"gain_value", "setFcGain", 60.0, 60.0},
      {"friction", "setFriction", 1.0, 1.0},
  };
  return rules[static_cast<std::size_t>(limit)];
}

/// A "set" command of N values without range ("joint_stiff", "joint_trq"): 259 for a value
/// that is not finite, nothing sent; the result line "uid: {} | <name> [values] ({})".
VELMORA_FRAME void setFcValues(BaseForceControl::Impl* fc, const char* cmd, const char* name, const double* values,
                               std::size_t count, std::error_code& ec) noexcept {
  runOperation(fc, ec, [&](const BaseForceControl::Impl& impl) VELMORA_FRAME_BODY {
    // jsoncpp writes NaN as null and infinity as 1e+9999: the controller would take some other
    // value than the caller gave.
    bool finite = true;
    for (std::size_t i = 0; i < count; ++i) finite = finite && allFinite(values[i]);
    if (finite) {
      sendFcRequest(*impl.link, "set", valuesCommand(cmd, values, count), ec);
    } else {
      ec = makeErrorCode(kArgumentInvalidCode);
    }
    logBoth(*impl.link, resultLevel(!finite), "uid: {} | {} [{}] ({})", logUid, name,
            fmt::join(values, values + count, ", "), ec.value());
  });
}

/// Checks every element against the limit's range, then sends it under "eci.fc.monitor".
VELMORA_FRAME void setFcLimit(BaseForceControl::Impl* fc, FcLimit limit, const double* values, std::size_t count,
                              std::error_code& ec) noexcept {
  runOperation(fc, ec, [&](const BaseForceControl::Impl& impl) VELMORA_FRAME_BODY {
    const LimitRule& rule = ruleOf(limit);
    const bool split = limit == FcLimit::cartesianControlMaxVel;
    for (std::size_t i = 0; i < count; ++i) {
      const double upper = split && i >= 3 ? rule.upperTail : rule.upper;
      if (!inRange(values[i], 0.0, upper)) {
        refuse(*impl.link, ec, kParameterExceedCode, "uid: {} | {} [{}] over-range", logUid, rule.name,
               fmt::join(values, values + count, ", "));
        return;
      }
    }
    sendFcRequest(*impl.link, "monitor", valuesCommand(rule.cmd, values, count), ec);
    logBoth(*impl.link, spdlog::level::info, "uid: {} | {} [{}] ({})", logUid, rule.name,
            fmt::join(values, values + count, ", "), ec);
  });
}

}  // namespace velmora::internal
