#pragma once
// The motion controller's requests, inlined into the robot operations that make them: an
// operation reaches its link's form directly. Included at the end of motion_control.h.

#include <fmt/format.h>
#include <json/value.h>
#include <velmora/error.h>

#include <cmath>
#include <string>
#include <system_error>

#include "common/frame_inline.h"
#include "common/globals.h"
#include "motion_control/motion_encoding.h"
#include "motion_control/motion_report.h"

namespace velmora::internal {

// The members both jog requests carry.
inline Json::Value jogValue(JogOpt::Space space, double rate, double step, unsigned index, bool direction) {
  Json::Value value;
  value["space"] = static_cast<int>(space);
  value["rate"] = rate;
  value["step"] = step;
  value["index"] = index;
  value["direction"] = direction;
  return value;
}

VELMORA_FRAME void MotionControl<1>::resume(std::error_code& ec) {
  Json::Value result;
  link_->sendCommand("move.continue", Json::Value(), result, ec, link_->requestWait());
  if (!ec) ec = makeErrorCode(resultCode(result));
  runtime_->setStateUnlessStopped(kMotionRunning);
}

VELMORA_FRAME void MotionControl<1>::moveStart(std::error_code& ec) {
  // Without the workers nothing queued would be sent and no report handled: motion started now
  // would run unseen, so the controller is not told to go on.
  if (!threadsRunning()) {
    ec = _startThreads();
    if (ec) return;
  }
  Json::Value result;
  link_->sendCommand("move.continue", Json::Value(0), result, ec, link_->requestWait());
  if (ec) return;
  const int code = resultCode(result);
  if (code == 0) {
    runtime_->setStateUnlessStopped(kMotionRunning);
  } else {
    ec = makeErrorCode(code == -1 ? 768 : code);
  }
}

VELMORA_FRAME void MotionControl<1>::setDefaultSpeed(double speed, std::error_code& ec) {
  if (!std::isfinite(speed)) {
    ec = makeErrorCode(259);
    return;
  }
  link_->setValue("move.default_speed", speed / 1000.0, ec);
}

VELMORA_FRAME void MotionControl<1>::setDefaultZone(double zone, std::error_code& ec) {
  if (!std::isfinite(zone)) {
    ec = makeErrorCode(259);
    return;
  }
  link_->setValue("move.default_zone", zone / 1000.0, ec);
}

VELMORA_FRAME void MotionControl<1>::_startJog(const char* key, const Json::Value& value, double rate, double step,
                                               std::error_code& ec) {
  // Written so that NaN fails every comparison into a refusal; infinity fails the step test.
  if (!(rate >= 0.01 && rate <= 1.0) || !(step > 0.0) || !std::isfinite(step)) {
    ec = makeErrorCode(258);
    return;
  }
  Json::Value result;
  link_->sendCommand(key, value, result, ec, link_->requestWait());
  if (ec) return;
  ec = makeErrorCode(resultCode(result));
  if (!ec) runtime_->jogging.store(true);
}

VELMORA_FRAME void MotionControl<1>::startJog(JogOpt::Space space, double rate, double step, unsigned index,
                                              bool direction, std::error_code& ec) {
  _startJog("move.jog", jogValue(space, rate, step, index, direction), rate, step, ec);
}

VELMORA_FRAME void MotionControl<1>::startJogWithExt(
    JogOpt::Space space, double rate, double step, unsigned index, bool direction,
    std::string fixedName,  // NOLINT(performance-unnecessary-value-param)
    std::error_code& ec, bool isExt) {
  Json::Value value = jogValue(space, rate, step, index, direction);
  value["fixed_name"] = fixedName;
  value["is_ext"] = isExt;
  _startJog("move.jog_with_ext", value, rate, step, ec);
}

VELMORA_FRAME void MotionControl<1>::stop(int /*level*/, std::error_code& ec) {
  const char* key = "move.pause";
  Json::Value value;
  // Jogging ends here whatever the controller answers.
  if (runtime_->jogging.exchange(false)) {
    key = "move.stop";
    value["task_space"] = 1;
    runtime_->log(spdlog::level::info, fmt::format("uid: {} | stop jogging", logUid));
  } else {
    int running = kMotionRunning;
    runtime_->state.compare_exchange_strong(running, kMotionPaused);
  }
  Json::Value result;
  link_->sendCommand(key, value, result, ec, link_->requestWait());
  if (ec) return;
  const int code = resultCode(result);
  ec = makeErrorCode(code == -1 ? 769 : code);
}

template <typename T>
VELMORA_FRAME void MotionControl<1>::executeCommand(const std::vector<T>& cmds, std::error_code& ec) {
  ec = checkCommands(cmds);
  if (ec) return;
  // The reply tells nothing the caller waits for; the callback is tagged so that teardown can
  // drop it while the link lives on.
  link_->sendCommandAsync(
      MotionCommandTraits<T>::key, _encode(cmds), [](const Json::Value&) {}, ec, this);
}

}  // namespace velmora::internal
