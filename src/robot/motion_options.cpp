// Per-arm motion options: singularity avoidance (the industrial 6-axis arm has all three
// methods, the 6-axis collaborative arm all but jointWay) and complete posture interpolation
// on the 5-axis collaborative arm.

#include <velmora/robots.h>

#include <string>

#include "common/value_checks.h"
#include "robot/operation_frame.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

// Used only to turn the wrist limit from radians into degrees before it is sent.
constexpr double kPi = 3.141592653589793;

// "move." and the method's key; null for a method the arm does not have.
const char* avoidanceKey(AvoidSingularityMethod method, bool hasJointWay) noexcept {
  // Each method has its own key, so a method switched on or off here does not touch the others.
  // The caller passes hasJointWay: the standard arm passes true and the Ostra arm false, so
  // jointWay on the Ostra arm gives null and is refused without a request.
  switch (method) {
    case AvoidSingularityMethod::lockAxis4:
      return "move.avoid_singularity";
    case AvoidSingularityMethod::wrist:
      return "move.avoid_sing_wrist";
    case AvoidSingularityMethod::jointWay:
      return hasJointWay ? "move.avoid_sing_joint_way" : nullptr;
  }
  // Reached by a value that matches no enumerator, such as an integer cast to the enum; callers
  // read null as an unsupported method.
  return nullptr;
}

VELMORA_FRAME void setAvoidance(BaseRobot::Impl& impl, bool hasJointWay, AvoidSingularityMethod method, bool enable,
                                double limit, std::error_code& ec) noexcept {
  // The entry line goes out before any check, so a refused call still has its entry line and then
  // the refusal's error line in place of the end line.
  internal::logEntry("uid: {} | setAvoidSingularity {}, {}, {}", logUid, method, enable, limit);
  // Set inside the boundary and read after it: a refused call has already logged its error line
  // through refuse, so the end line is skipped.
  bool refused = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    const char* key = avoidanceKey(method, hasJointWay);
    refused = key == nullptr;
    if (refused) {
      internal::refuse(impl, ec, internal::kArgumentInvalidCode,
                       "uid: {} | setAvoidSingularity unsupported method {} ({})", logUid, method, ec);
      return;
    }
    // lockAxis4 keeps this bare boolean; the other methods replace it with an object below.
    Json::Value value(enable);
    if (method != AvoidSingularityMethod::lockAxis4) {
      // lockAxis4 sends the flag alone; the others send the limit, which would reach the
      // controller as null when it is not finite.
      refused = !internal::allFinite(limit);
      if (refused) {
        internal::refuse(impl, ec, internal::kArgumentInvalidCode,
                         "uid: {} | setAvoidSingularity invalid limit {} ({})", logUid, limit, ec);
        return;
      }
      // For example, wrist with limit 0.5 sends {"enable": true, "threshold": 28.65 (about)},
      // while jointWay with 0.5 sends the threshold 0.5 unchanged.
      value = Json::Value(Json::objectValue);
      value["enable"] = enable;
      // The wrist limit is given in radians and sent in degrees.
      value["threshold"] = method == AvoidSingularityMethod::wrist ? limit * 180.0 / kPi : limit;
    }
    Json::Value reply;
    // Waits the link's request wait, and takeReplyCode then turns the controller's answer into ec.
    impl.service->sendCommand(key, value, reply, ec, impl.service->requestWait());
    internal::takeReplyCode(reply, ec);
  });
  // A request that was sent and failed still logs the end line, with the failing code in it.
  if (refused) return;
  internal::logEnd(impl, "uid: {} | setAvoidSingularity end, method: {}, enable: {}, threshold: {} ({})", logUid,
                   method, enable, limit, ec);
}

VELMORA_FRAME bool getAvoidance(BaseRobot::Impl& impl, bool hasJointWay, AvoidSingularityMethod method,
                                std::error_code& ec) noexcept {
  // Stays false unless the reply is a boolean or the string "on".
  bool on = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    const char* key = avoidanceKey(method, hasJointWay);
    if (key == nullptr) {
      ec = makeErrorCode(internal::kArgumentInvalidCode);
      return;
    }
    Json::Value reply;
    // A read with a null parameter; a failed read leaves ec set and on stays false.
    impl.service->getValue(key, Json::Value(), reply, ec);
    if (ec) return;
    // The controller may answer with an integer code, a boolean or "on"/"off". Anything else is
    // treated as an unreadable reply and is never taken as off.
    if (internal::isIntegerReply(reply)) {
      ec = makeErrorCode(reply.asInt());
    } else if (reply.isBool()) {
      on = reply.asBool();
    } else if (reply.isString() && (reply.asString() == "on" || reply.asString() == "off")) {
      on = reply.asString() == "on";
    } else {
      ec = makeErrorCode(internal::kUnreadableReplyCode);
    }
  });
  // Any error gives false, so callers must check ec to tell "off" from "failed".
  return ec ? false : on;
}

}  // namespace

bool StandardRobot::getAvoidSingularity(AvoidSingularityMethod method, std::error_code& ec) noexcept {
  // true: the standard arm also has jointWay.
  return getAvoidance(impl(), true, method, ec);
}

void StandardRobot::setAvoidSingularity(AvoidSingularityMethod method, bool enable, double limit,
                                        std::error_code& ec) noexcept {
  setAvoidance(impl(), true, method, enable, limit, ec);
}

bool OstraRobot::getAvoidSingularity(AvoidSingularityMethod method, std::error_code& ec) noexcept {
  // false: jointWay is refused with the invalid-argument code, and no request is sent.
  return getAvoidance(impl(), false, method, ec);
}

void OstraRobot::setAvoidSingularity(AvoidSingularityMethod method, bool enable, double limit,
                                     std::error_code& ec) noexcept {
  setAvoidance(impl(), false, method, enable, limit, ec);
}

void OstraLiteRobot::enableCompletePostureLerp(bool enable, std::error_code& ec) noexcept {
  // Has no entry line. The trailing true sends the end line only to the robot log, without the
  // uid, so its values are enable and then the code.
  static const internal::Operation op{"sys.completePostureLerp",
                                      internal::Form::command,
                                      internal::ReplyKind::code,
                                      nullptr,
                                      "enableCompletePostureLerp, enable: {}, ({})",
                                      true};
  // The builder takes no error code, so it cannot refuse. It runs inside the boundary and sends
  // {"enable": enable}.
  internal::runRequest(
      impl(), op,
      [&] {
        Json::Value value;
        value["enable"] = enable;
        return value;
      },
      ec, enable);
}

}  // namespace velmora
