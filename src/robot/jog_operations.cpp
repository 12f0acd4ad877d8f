// `BaseRobot`'s jogging and online adjustment: jogs (through motion control, which records
// that the arm jogs so that `stop` ends the jog), the speed override, acceleration and jerk,
// and whether zones are ignored.

#include <velmora/base_robot.h>

#include <string>
#include <utility>

#include "common/json_read.h"
#include "common/value_checks.h"
#include "robot/operation_frame.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

// Rates and scales arrive as fractions and are logged as percentages: a rate of 0.5 logs as 50%.
constexpr double kPercent = 100.0;

}  // namespace

// Hands the jog to motion control, which also checks its arguments. Without motion control the
// call fails with kUninitializedCode and sends nothing.
void BaseRobot::startJog(JogOpt::Space space, double rate, double step, unsigned index, bool direction,
                         std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | startJog {}, {}%, {}, {}, {}", logUid, space, rate * kPercent, step, index, direction);
  // Records whether motion control existed, so the code after the lambda can choose how to log the
  // end.
  bool ready = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    ready = static_cast<bool>(impl_->motionControl);
    if (!ready) {
      ec = makeErrorCode(internal::kUninitializedCode);
      return;
    }
    // The rate and step checks (258, NaN included) are motion control's.
    impl_->motionControl->startJog(space, rate, step, index, direction, ec);
  });
  // Without motion control, the end is logged through logEntry, the same call as the entry, which
  // takes no `impl_`.
  if (!ready) {
    internal::logEntry("uid: {} | startJog end ({})", logUid, ec);
    return;
  }
  internal::logEnd(*impl_, "uid: {} | startJog end, space: {}, rate: {}%, step: {}, index: {}, direction: {} ({})",
                   logUid, space, rate * kPercent, step, index, direction, ec);
}

// Follows startJog step for step, adding the mechanical unit `name` and the `isExt` flag, both
// passed through to motion control unchanged.
void BaseRobot::startJogWithExt(JogOpt::Space space, double rate, double step, unsigned index, bool direction,
                                std::string name, std::error_code& ec, bool isExt) noexcept {
  internal::logEntry("uid: {} | startJogWithExt {}, {}%, {}, {},{} ,{}", logUid, space, rate * kPercent, step, index,
                     direction, name);
  bool ready = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    ready = static_cast<bool>(impl_->motionControl);
    if (!ready) {
      ec = makeErrorCode(internal::kUninitializedCode);
      return;
    }
    impl_->motionControl->startJogWithExt(space, rate, step, index, direction, name, ec, isExt);
  });
  if (!ready) {
    internal::logEntry("uid: {} | startJogWithExt end ({})", logUid, ec);
    return;
  }
  internal::logEnd(*impl_,
                   "uid: {} | startJogWithExt end, space: {}, rate: {}%, step: {}, index: {}, direction: {} ,mech_unit "
                   "name:{} ({})",
                   logUid, space, rate * kPercent, step, index, direction, name, ec);
}

// Sends the scale as a bare number to "move.override_rate". A scale of 0.8 is logged as 80%.
void BaseRobot::adjustSpeedOnline(double scale, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | adjustSpeedOnline {}", logUid, scale);
  // Set when the scale is not finite. `refuse` is given its own end message, so the usual end log
  // is skipped in that case.
  bool refused = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    // No range applies, but a scale that is not finite would reach the controller as null.
    refused = !internal::allFinite(scale);
    if (refused) {
      internal::refuse(*impl_, ec, internal::kArgumentInvalidCode, "uid: {} | adjustSpeedOnline invalid scale {} ({})",
                       logUid, scale, ec);
      return;
    }
    // The controller's code reply is turned into `ec` here. No range is checked on this side.
    internal::commandForCode(*impl_->service, "move.override_rate", Json::Value(scale), ec);
  });
  if (refused) return;
  internal::logEnd(*impl_, "uid: {} | adjustSpeedOnline end, scale: {}% ({})", logUid, scale * kPercent, ec);
}

// Both values must be finite, or neither is sent. They go out together as {"acc", "jerk"} under
// "move.acc", the key getAcceleration reads.
void BaseRobot::adjustAcceleration(double acc, double jerk, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | adjustAcceleration {}, {}", logUid, acc, jerk);
  bool refused = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    refused = !internal::allFinite(acc, jerk);
    if (refused) {
      internal::refuse(*impl_, ec, internal::kArgumentInvalidCode,
                       "uid: {} | adjustAcceleration invalid acc {}, jerk {} ({})", logUid, acc, jerk, ec);
      return;
    }
    Json::Value value;
    value["acc"] = acc;
    value["jerk"] = jerk;
    impl_->service->setValue("move.acc", value, ec);
  });
  // As in adjustSpeedOnline, a refused call has already logged its end through `refuse`.
  if (refused) return;
  internal::logEnd(*impl_, "uid: {} | adjustAcceleration end, acc: {}, jerk: {} ({})", logUid, acc, jerk, ec);
}

// Reads "move.acc". `acc` and `jerk` are written only on full success, so every failure leaves
// both outputs as the caller had them.
void BaseRobot::getAcceleration(double& acc, double& jerk, std::error_code& ec) noexcept {
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl_->service->getValue("move.acc", Json::Value(), reply, ec);
    if (ec) return;
    // A bare integer reply is the controller's own code, passed on as `ec`.
    if (internal::isIntegerReply(reply)) {
      ec = makeErrorCode(reply.asInt());
      return;
    }
    // Both values or neither: a reply of another shape (a text, an array, a member missing or
    // not a number) leaves the outputs as they were.
    const Json::Value& readAcc = internal::member(reply, "acc");
    const Json::Value& readJerk = internal::member(reply, "jerk");
    if (!readAcc.isNumeric() || !readJerk.isNumeric()) {
      ec = makeErrorCode(internal::kUnreadableReplyCode);
      return;
    }
    acc = readAcc.asDouble();
    jerk = readJerk.asDouble();
  });
}

// The static Operation pairs the "move.ignore_zone" key with a command form, a code reply and the
// entry and end log formats. It is built once and shared by every call.
void BaseRobot::setAutoIgnoreZone(bool enable, std::error_code& ec) noexcept {
  static const internal::Operation op{"move.ignore_zone", internal::Form::command, internal::ReplyKind::code,
                                      "uid: {} | setAutoIgnoreZone {}",
                                      "uid: {} | setAutoIgnoreZone end, ignore: {} ({})"};
  // `enable` is sent as the request value and passed again as the value for the log messages.
  internal::runRequest(*impl_, op, Json::Value(enable), ec, enable);
}

}  // namespace velmora
