// `BaseCobot`'s hand-guiding (drag), keypad, tool-end board supply and mode, and the
// controller's real-time client setting.

#include <velmora/cobot.h>
#include <velmora/version.h>

#include <mutex>
#include <string>
#include <utility>

#include "robot/operation_frame.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

// The space and type that `disableDrag` sends must come from one `enableDrag`: two threads
// enabling at once could otherwise leave one's space beside the other's type, a pair neither
// asked for (joint space with translation only, which the controller refuses). The lock is
// held only around the two stores or the two loads, never across a request.
std::mutex dragMemoryMutex;

void rememberDrag(BaseRobot::Impl& impl, int space, int type) {
  std::lock_guard<std::mutex> lock(dragMemoryMutex);
  impl.dragSpace = space;
  impl.dragType = type;
}

std::pair<int, int> rememberedDrag(const BaseRobot::Impl& impl) {
  std::lock_guard<std::mutex> lock(dragMemoryMutex);
  return {impl.dragSpace.load(), impl.dragType.load()};
}

/// The command key of a drag request: the real-time one while the controller is under
/// real-time control. The state query's code is overwritten by the drag request's.
bool realTimeDrag(const BaseRobot& robot, std::error_code& ec) {
  return robot.operationState(ec) == OperationState::rtControlling;
}

const char* voutText(FlangeboxOpt::Vout opt) noexcept {
  switch (opt) {
    case FlangeboxOpt::Vout::reserve:
      return "reserve";
    case FlangeboxOpt::Vout::supply12v:
      return "12v";
    case FlangeboxOpt::Vout::supply24v:
      return "24v";
    default:
      return "off";  // off, and any value outside the enumeration
  }
}

}  // namespace

void BaseCobot::enableDrag(DragParameter::Space space, DragParameter::Type type, std::error_code& ec,
                           bool enable_drag_button) noexcept {
  internal::logEntry("uid: {} | enableDrag {}, {}", logUid, space, type);
  auto& robotImpl = impl();
  if (space == DragParameter::Space::jointSpace && type != DragParameter::Type::freely) {
    internal::refuse(robotImpl, ec, internal::kArgumentInvalidCode,
                     "uid: {} | enableDrag not freely in joint space ({})", logUid, ec);
    return;
  }
  bool rt = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value request(Json::objectValue);
    request["enable"] = true;
    request["type"] = static_cast<int>(type);
    request["space"] = static_cast<int>(space);
    request["quick"] = enable_drag_button;
    rt = realTimeDrag(*this, ec);
    Json::Value reply;
    robotImpl.service->sendCommand(rt ? "eci.drag" : "sys.drag", request, reply, ec, robotImpl.service->requestWait());
    rememberDrag(robotImpl, static_cast<int>(space), static_cast<int>(type));
    internal::takeReplyCode(reply, ec);
  });
  internal::logEnd(robotImpl, "uid: {} | enableDrag end, rt:{} ({})", logUid, rt, ec);
}

void BaseCobot::disableDrag(std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | disableDrag", logUid);
  auto& robotImpl = impl();
  bool rt = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    const auto [space, type] = rememberedDrag(robotImpl);
    Json::Value request(Json::objectValue);
    request["enable"] = false;
    request["type"] = type;
    request["space"] = space;
    rt = realTimeDrag(*this, ec);
    internal::commandForCode(*robotImpl.service, rt ? "eci.drag" : "sys.drag", request, ec);
  });
  internal::logEnd(robotImpl, "uid: {} | disableDrag end, rt:{} ({})", logUid, rt, ec);
}

KeyPadState BaseCobot::getKeypadState(std::error_code& ec) noexcept {
  KeyPadState state;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl().service->getValue("device.io.keypad", Json::Value(), reply, ec);
    // An integer answer is the controller refusing (a board without a keypad): its code. Only
    // seven keys that are flags (or 0/1) are a state: any other shape gives 257 and no keys
    // pressed.
    if (ec || internal::takeIntegerReply(reply, ec, internal::kUnreadableReplyCode)) return;
    if (!reply.isArray() || reply.size() != 7) {
      ec = makeErrorCode(internal::kUnreadableReplyCode);
      return;
    }
    bool keys[7] = {};
    for (Json::ArrayIndex i = 0; i < 7; ++i) {
      const Json::Value& key = reply[i];
      if (!key.isBool() && !key.isIntegral()) {
        ec = makeErrorCode(internal::kUnreadableReplyCode);
        return;
      }
      keys[i] = key.asBool();
    }
    state = KeyPadState{keys[0], keys[1], keys[2], keys[3], keys[4], keys[5], keys[6]};
  });
  return ec ? KeyPadState{} : state;
}

void BaseCobot::setFlangeboxVout(FlangeboxOpt::Vout opt, std::error_code& ec) noexcept {
  // The entry line tells the caller's option, the end line what was sent for it.
  static const internal::Operation op{"device.io.flangebox", internal::Form::set, internal::ReplyKind::code,
                                      "uid: {0} | setFlangeboxVout {1}",
                                      "uid: {0} | setFlangeboxVout end, opt: {2} ({3})"};
  const char* vout = voutText(opt);
  internal::runRequest(
      impl(), op,
      [&] {
        Json::Value request(Json::objectValue);
        request["vout"] = vout;
        return request;
      },
      ec, opt, vout);
}

void BaseCobot::setFlangeboxRS485(FlangeboxOpt::Vout opt, bool if_rs485, std::error_code& ec) noexcept {
  static const internal::Operation op{"device.io.flangebox", internal::Form::set, internal::ReplyKind::code,
                                      "uid: {0} | setFlangeboxRTU {1} {2}",
                                      "uid: {0} | setFlangeboxRTU end, opt: {3}, {4} ({5})"};
  const char* vout = voutText(opt);
  // A cleared flag asks for the board's analog input mode; sending "rs485" for it would
  // switch the board into the mode the caller asked to leave.
  const char* mode = if_rs485 ? "rs485" : "ai";
  internal::runRequest(
      impl(), op,
      [&] {
        Json::Value request(Json::objectValue);
        request["vout"] = vout;
        request["mode"] = mode;
        return request;
      },
      ec, opt, if_rs485, vout, mode);
}

void BaseCobot::useRciClient(bool use, std::error_code& ec) noexcept {
  static const internal::Operation op{"eci.rci.cfg", internal::Form::set, internal::ReplyKind::code,
                                      "uid: {} | useRciClient {}", "uid: {} | useRciClient end, use: {} ({})"};
  internal::runRequest(
      impl(), op,
      [&] {
        Json::Value request(Json::objectValue);
        // Without the controller's own client, the library names itself and its version as the
        // real-time channel's user.
        request["protocol_version"] = use ? std::string() : "sdk" + internal::sdkVersionInfo().shortString();
        return request;
      },
      ec, use);
}

}  // namespace velmora
