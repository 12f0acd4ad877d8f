// Collision detection of the collaborative arms and of the industrial 6-axis arm, and the
// collaborative arms' force-sensor calibration.

#include <velmora/cobot.h>
#include <velmora/robots.h>

#include <algorithm>
#include <array>

#include "common/value_checks.h"
#include "robot/operation_frame.h"
#include "robot/robot_instances.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

// Enabling and disabling go to this one key for both classes; only the request body differs.
constexpr const char* kCollisionKey = "safety.collision_detection";
/// The controller's answer when detection is already on.
constexpr int kAlreadyOnReply = -1;
// Used only when enabling, so a repeated enable reaches the caller as this code instead of the
// controller's -1.
constexpr int kDuplicateOperationCode = 264;

// The length is a template parameter, so the N-joint cobots and the 6-axis arm share this. Values
// keep their order, one JSON number per joint: {0.5, 0.8} becomes [0.5, 0.8].
template <std::size_t N>
Json::Value sensitivityValue(const std::array<double, N>& sensitivity) {
  Json::Value list(Json::arrayValue);
  for (const double s : sensitivity) list.append(s);
  return list;
}

/// Sends an enabling request; -1 means detection is on already.
void enableCollision(const BaseRobot::Impl& impl, const Json::Value& request, std::error_code& ec) {
  internal::commandForCode(*impl.service, kCollisionKey, request, ec);
  // The controller's code is already in `ec` here. Only -1 is rewritten; every other code, 0
  // included, passes unchanged.
  if (ec.value() == kAlreadyOnReply) ec = makeErrorCode(kDuplicateOperationCode);
}

/// What both classes send to disable it: the controller's code passes unchanged, -1 included.
const internal::Operation kDisableCollision{kCollisionKey, internal::Form::command, internal::ReplyKind::code,
                                            "uid: {} | disableCollisionDetection",
                                            "uid: {} | disableCollisionDetection end ({})"};

// Takes no arguments, so `runRequest` can call it as the request builder for both disable paths.
// The body carries only the flag, with no sensitivity or action.
Json::Value disabling() {
  Json::Value request(Json::objectValue);
  request["enable"] = false;
  return request;
}

}  // namespace

template <unsigned short N>
void Cobot<N>::enableCollisionDetection(const std::array<double, N>& sensitivity, StopLevel behaviour,
                                        double fallback_compliance, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | enableCollisionDetection {}, {}, {}", logUid, sensitivity, behaviour,
                     fallback_compliance);
  const auto& robotImpl = this->impl();
  // JSON has no number for them: the controller would read null.
  if (!internal::allFinite(sensitivity, fallback_compliance)) {
    // Nothing is sent: `ec` carries the argument-invalid code.
    internal::refuse(robotImpl, ec, internal::kArgumentInvalidCode,
                     "uid: {} | enableCollisionDetection argument invalid ({})", logUid, ec);
    return;
  }
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value request(Json::objectValue);
    request["enable"] = true;
    request["sensitivity"] = sensitivityValue(sensitivity);
    // `operator[]` creates "action" as an object when the members below are set on it.
    Json::Value& action = request["action"];
    // `stop2` pauses with the fallback inside "action". `suppleStop` asks for the impedance stop
    // and sends "compliance" at the top level, with no fallback.
    switch (behaviour) {
      case StopLevel::stop2:
        action["behaviour"] = "pause";
        action["fallback"] = fallback_compliance;
        break;
      case StopLevel::suppleStop:
        action["behaviour"] = "fcimpedstop";
        // Capped at 1 but not raised: 1.7 sends 1.0, and 0.3 sends 0.3.
        request["compliance"] = std::min(fallback_compliance, 1.0);
        break;
      default:  // stop0, stop1 and any value outside the enumeration
        action["behaviour"] = "stop1";
        action["fallback"] = fallback_compliance;
        break;
    }
    enableCollision(robotImpl, request, ec);
  });
  internal::logEnd(robotImpl,
                   "uid: {} | enableCollisionDetection end, sensitivity: {}, behaviour: {}, fallback: {} ({})", logUid,
                   sensitivity, behaviour, fallback_compliance, ec);
}

template <unsigned short N>
void Cobot<N>::calibrateForceSensor(bool all_axes, int axis_index, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | calibrateForceSensor {}, {}", logUid, all_axes, axis_index);
  const auto& robotImpl = this->impl();
  // The index is checked only when one axis is asked for; with `all_axes` it is ignored. For N =
  // 7, indices 0..6 pass and 7 is refused.
  if (!all_axes && (axis_index < 0 || axis_index >= static_cast<int>(N))) {
    internal::refuse(robotImpl, ec, internal::kParameterExceedCode,
                     "uid: {} | calibrateForceSensor index:{} over-range | ({})", logUid, axis_index, ec);
    return;
  }
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    // When all axes are asked for, this stays null and is sent as such. With one axis, it becomes
    // an object holding only "index".
    Json::Value request;
    if (!all_axes) request["index"] = axis_index;
    internal::commandForCode(*robotImpl.service, "utils.calibrate_force_sensor", request, ec);
  });
  internal::logEnd(robotImpl, "uid: {} | calibrateForceSensor end {}, {}, ({})", logUid, all_axes, axis_index, ec);
}

// Emits both members for every size that `VELMORA_FOR_EACH_COBOT` names. A size it leaves out gets
// no definitions to link against.
#define VELMORA_INSTANTIATE(N)                                                                      \
  template void Cobot<N>::enableCollisionDetection(const std::array<double, N>&, StopLevel, double, \
                                                   std::error_code&) noexcept;                      \
  template void Cobot<N>::calibrateForceSensor(bool, int, std::error_code&) noexcept;
VELMORA_FOR_EACH_COBOT(VELMORA_INSTANTIATE)
#undef VELMORA_INSTANTIATE

void BaseCobot::disableCollisionDetection(std::error_code& ec) noexcept {
  // Uses the same operation as `StandardRobot`, so both log the same lines and pass the
  // controller's code unchanged.
  internal::runRequest(impl(), kDisableCollision, disabling, ec);
}

// The 6-axis arm has no behaviour choice: it always asks for "stop1" with the given fallback. It
// shares the -1 mapping of `enableCollision`.
void StandardRobot::enableCollisionDetection(const std::array<double, 6>& sensitivity, double fallback,
                                             std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | enableCollisionDetection {}, {}", logUid, sensitivity, fallback);
  if (!internal::allFinite(sensitivity, fallback)) {
    internal::refuse(impl(), ec, internal::kArgumentInvalidCode,
                     "uid: {} | enableCollisionDetection argument invalid ({})", logUid, ec);
    return;
  }
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value request(Json::objectValue);
    request["enable"] = true;
    request["action"]["behaviour"] = "stop1";
    request["action"]["fallback"] = fallback;
    request["sensitivity"] = sensitivityValue(sensitivity);
    enableCollision(impl(), request, ec);
  });
  internal::logEnd(impl(), "uid: {} | enableCollisionDetection end, sensitivity: {}, fallback: {} ({})", logUid,
                   sensitivity, fallback, ec);
}

void StandardRobot::disableCollisionDetection(std::error_code& ec) noexcept {
  internal::runRequest(impl(), kDisableCollision, disabling, ec);
}

}  // namespace velmora
