// `BaseRobot`'s system operations: power, operate mode, operation state, servo alarm, I/O
// simulation, teach pendant, NTP, reboot and shutdown.

#include <velmora/base_robot.h>

#include <string_view>

#include "common/json_convert.h"
#include "common/json_read.h"
#include "robot/operation_frame.h"
#include "robot/robot_requests.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

using internal::Form;
using internal::Operation;
using internal::ReplyKind;

constexpr std::chrono::seconds kNtpSyncWait{12};

const Operation kPowerOn{"sys.power.on", Form::command, ReplyKind::code, "uid: {} | setPowerState {}",
                         "uid: {} | setPowerState end, switch motor {} ({})"};
const Operation kPowerOff{"sys.power.off", Form::command, ReplyKind::code, kPowerOn.entry, kPowerOn.end};
const Operation kClearServoAlarm{"sys.servo.clear_alarm"};
const Operation kSimulationOn{"device.io.simu.on"};
const Operation kSimulationOff{"device.io.simu.off"};
const Operation kTeachPendant{"sys.set_teach_pendant", Form::command, ReplyKind::code, nullptr,
                              "uid: {} | setTeachPendantMode, enable: {} ({})"};
const Operation kReboot{"utils.reboot", Form::command, ReplyKind::code, "uid: {} | rebootSystem",
                        "uid: {} | rebootSystem({})"};
const Operation kShutdown{"utils.reboot", Form::command, ReplyKind::code, "uid: {} | shutdownSystem",
                          "uid: {} | shutdownSystem({})"};

// {name: value}.
template <typename T>
Json::Value objectWith(const char* name, const T& value) {
  Json::Value object;
  object[name] = value;
  return object;
}

// The controller's state name reduced to a name of the table: what precedes the first "/"
// (a program's mode follows it), then, for a name not in the table, what precedes the first
// "ing" (the controller appends it to a state in progress).
OperationState parseOperationState(std::string name) {
  if (const auto slash = name.find('/'); slash != std::string::npos) name.resize(slash);
  if (name.size() >= 3) {
    const auto ing = name.find("ing");
    if (ing != std::string::npos && BaseRobot::Impl::operationStateNames().count(name) == 0) {
      name.resize(ing);
    }
  }
  return static_cast<OperationState>(BaseRobot::Impl::stateNameToOperationState(name));
}

}  // namespace

PowerState BaseRobot::powerState(std::error_code& ec) const noexcept {
  PowerState state = PowerState::unknown;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl_->service->getValue("sys.power", Json::Value(), reply, ec);
    std::string name;
    // Any other reply is an unknown state, the code unchanged.
    if (ec || !internal::readText(reply, name)) return;
    if (name == "on") state = PowerState::on;
    if (name == "off") state = PowerState::off;
    if (name == "estop") state = PowerState::estop;
    if (name == "gstop") state = PowerState::gstop;
  });
  return ec ? PowerState::unknown : state;
}

void BaseRobot::setPowerState(bool on, std::error_code& ec) noexcept {
  internal::runRequest(*impl_, on ? kPowerOn : kPowerOff, Json::Value(), ec, on);
}

OperateMode BaseRobot::operateMode(std::error_code& ec) const noexcept {
  OperateMode mode = OperateMode::unknown;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl_->service->getValue("sys.mode", Json::Value(), reply, ec);
    std::string name;
    if (ec || !internal::readText(reply, name)) return;
    if (name == "auto") mode = OperateMode::automatic;
    if (name == "manual") mode = OperateMode::manual;
  });
  return ec ? OperateMode::unknown : mode;
}

void BaseRobot::setOperateMode(OperateMode mode, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | setOperateMode {}", logUid, internal::enumName(mode));
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    // The request's code when it failed, else the controller's answer.
    const int code = impl_->setOperateMode(mode, ec);
    ec = internal::makeErrorCode(code);
  });
  internal::logEnd(*impl_, "uid: {} | setOperationMode end, switch to {} ({})", logUid, internal::enumName(mode), ec);
}

OperationState BaseRobot::operationState(std::error_code& ec) const noexcept {
  OperationState state = OperationState::unknown;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl_->service->getValue("sys.state", Json::Value(), reply, ec);
    std::string name;
    // A reply that is no name at all is a state outside the table, as an unknown name is:
    // callers such as disconnecting and the mode switch go on with their own work.
    if (ec || !internal::readString(reply, name)) return;
    state = parseOperationState(std::move(name));
  });
  return ec ? OperationState::unknown : state;
}

void BaseRobot::clearServoAlarm(std::error_code& ec) noexcept {
  internal::runRequest(*impl_, kClearServoAlarm, Json::Value(), ec);
}

void BaseRobot::setSimulationMode(bool state, std::error_code& ec) noexcept {
  internal::runRequest(*impl_, state ? kSimulationOn : kSimulationOff, Json::Value(), ec);
}

void BaseRobot::setTeachPendantMode(bool enable, std::error_code& ec) noexcept {
  internal::runRequest(
      *impl_, kTeachPendant, [&] { return objectWith("with", enable); }, ec, enable);
}

void BaseRobot::configNtp(const std::string& server, std::error_code& ec) noexcept {
  std::string text;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value value;
    value["server"] = server;
    Json::Value reply;
    impl_->service->sendCommand("sys.ntp.config", value, reply, ec, impl_->service->requestWait());
    internal::parseErrorReply(reply, ec, text);
  });
  internal::logRobotOnly(*impl_, spdlog::level::info, "configNtp {} ({}{})", server, ec, text);
}

void BaseRobot::syncTimeWithServer(std::error_code& ec) noexcept {
  std::string text;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl_->service->sendCommand("sys.ntp.sync", Json::Value(), reply, ec, kNtpSyncWait);
    internal::parseErrorReply(reply, ec, text);
  });
  internal::logRobotOnly(*impl_, spdlog::level::info, "syncTimeWithServer ({}{})", ec, text);
}

void BaseRobot::rebootSystem(std::error_code& ec) noexcept { internal::runRequest(*impl_, kReboot, Json::Value(), ec); }

void BaseRobot::shutdownSystem(std::error_code& ec) noexcept {
  internal::runRequest(
      *impl_, kShutdown, [] { return objectWith("option", "shutdown"); }, ec);
}

}  // namespace velmora
