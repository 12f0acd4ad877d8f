// `BaseForceControl`: ownership, set-up, and the stiffness and desired values (the ones per
// joint too, which `ForceControl_T<N>` only sizes).

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <json/value.h>
#include <velmora/error.h>
#include <velmora/force_control.h>

#include <string>
#include <utility>

#include "common/formatters.h"
#include "common/globals.h"
#include "common/json_convert.h"
#include "common/result_codes.h"
#include "common/value_checks.h"
#include "force_control/force_control_frame.h"
#include "force_control/force_control_impl.h"
#include "network/xservice/link_operation.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

// Maps a frame kind to the name the "init" request carries; world, rail and any value outside the
// enumeration all become "world", so an unknown kind is still sent rather than refused.
const char* frameName(FrameType type) noexcept {
  switch (type) {
    case FrameType::baseFrame:
      return "base";
    case FrameType::flange:
      return "flange";
    case FrameType::tool:
      return "tool";
    case FrameType::wobj:
      return "wobj";
    case FrameType::path:
      return "path";
    default:  // world, rail and any value outside the enumeration
      return "world";
  }
}

}  // namespace

// Without a link there is nothing to announce to or ask: the object holds no state, and every
// operation gives 255 as on one moved from.
BaseForceControl::BaseForceControl(std::shared_ptr<internal::XService> link)
    : impl_(link ? std::make_unique<Impl>(std::move(link)) : nullptr) {
  // What the controller does with it is its own; the outcome is dropped, so an unconnected
  // link still yields a usable object.
  std::error_code ignored;
  // The request body is the bare integer 0, sent with the link's ordinary request wait; with a
  // null impl_ nothing is sent and only `ignored` receives the code.
  internal::runOperation(impl_.get(), ignored, [&](const Impl& fc) VELMORA_FRAME_BODY {
    Json::Value reply;
    fc.link->sendCommand("eci.fc.set_callback", Json::Value(0), reply, ignored, fc.link->requestWait());
  });
}

// Copies and moves send nothing: only a new object from the robot announces itself.
BaseForceControl::BaseForceControl(const BaseForceControl& other)
    : impl_(other.impl_ ? std::make_unique<Impl>(*other.impl_) : nullptr) {}

BaseForceControl::BaseForceControl(BaseForceControl&& other) noexcept = default;

// Self-assignment is skipped. Assigning from an object without an Impl leaves this one without one
// too, so its later operations give 255.
BaseForceControl& BaseForceControl::operator=(const BaseForceControl& other) {
  if (this != &other) impl_ = other.impl_ ? std::make_unique<Impl>(*other.impl_) : nullptr;
  return *this;
}

BaseForceControl& BaseForceControl::operator=(BaseForceControl&& other) noexcept = default;

BaseForceControl::~BaseForceControl() = default;

// Ownership stays with impl_; the pointer is null for an object built without a link or moved
// from.
BaseForceControl::Impl* BaseForceControl::impl() const noexcept { return impl_.get(); }

// Sends {"frame": name} as the "init" request. The result line is logged at info level whether or
// not `ec` was set.
void BaseForceControl::fcInit(FrameType type, std::error_code& ec) noexcept {
  internal::runOperation(impl_.get(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    const char* name = frameName(type);
    Json::Value request(Json::objectValue);
    request["frame"] = name;
    internal::sendFcRequest(*fc.link, "init", request, ec);
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | fcInit {} ({})", logUid, name, ec);
  });
}

void BaseForceControl::fcStart(std::error_code& ec) noexcept {
  internal::runOperation(impl_.get(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    internal::sendFcRequest(*fc.link, "start", Json::Value(), ec);
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | fcStart ({})", logUid, ec);
  });
}

void BaseForceControl::fcStop(std::error_code& ec) noexcept {
  internal::runOperation(impl_.get(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    internal::sendFcRequest(*fc.link, "stop", Json::Value(), ec);
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | fcStop ({})", logUid, ec);
  });
}

// Only 0 (sent as "joint") and 1 (sent as "cart") are accepted. Any other value gives 258 through
// refuse, and nothing reaches the controller.
void BaseForceControl::setControlType(int type, std::error_code& ec) noexcept {
  internal::runOperation(impl_.get(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    if (type != 0 && type != 1) {
      internal::refuse(*fc.link, ec, internal::kParameterExceedCode, "uid: {} | setControlType type:{} over-range",
                       logUid, type);
      return;
    }
    Json::Value request(Json::objectValue);
    request["cmd"] = "control_type";
    // For example, type 1 builds {"cmd": "control_type", "param": {"type": "cart"}}.
    request["param"]["type"] = type == 0 ? "joint" : "cart";
    internal::sendFcRequest(*fc.link, "set", request, ec);
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | setControlType {} ({})", logUid, type, ec);
  });
}

// A load with any non-finite member gives 259 and nothing is sent. Unlike a range refusal, the
// result line is still written, at the level resultLevel picks for a refused call.
void BaseForceControl::setLoad(const Load& load, std::error_code& ec) noexcept {
  internal::runOperation(impl_.get(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    const bool finite = internal::allFinite(load);
    if (finite) {
      Json::Value request(Json::objectValue);
      request["cmd"] = "load";
      // The load's fields go under param.load; a finite load is the only one that reaches
      // loadToJson.
      internal::loadToJson(request["param"]["load"], load);
      internal::sendFcRequest(*fc.link, "set", request, ec);
    } else {
      ec = makeErrorCode(internal::kArgumentInvalidCode);
    }
    internal::logBoth(*fc.link, internal::resultLevel(!finite), "uid: {} | setFcLoad {} ({})", logUid, load, ec);
  });
}

// Runs the shared setFcValues body. It checks only that all six values are finite, with no range,
// and sends them under "cart_stiff".
void BaseForceControl::setCartesianStiffness(const std::array<double, 6>& stiffness, std::error_code& ec) noexcept {
  internal::setFcValues(impl_.get(), "cart_stiff", "setCartesianStiffness", stiffness.data(), stiffness.size(), ec);
}

// Follows the same pattern as setLoad for one value. The value travels as param.value, not as the
// "values" list that setFcValues builds.
void BaseForceControl::setCartesianNullspaceStiffness(double stiffness, std::error_code& ec) noexcept {
  internal::runOperation(impl_.get(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    const bool finite = internal::allFinite(stiffness);
    if (finite) {
      Json::Value request(Json::objectValue);
      request["cmd"] = "cart_ns_stiff";
      request["param"]["value"] = stiffness;
      internal::sendFcRequest(*fc.link, "set", request, ec);
    } else {
      ec = makeErrorCode(internal::kArgumentInvalidCode);
    }
    // The line is logged at error level only when the value was refused; a failed send still logs
    // at the normal level with its code.
    internal::logBoth(*fc.link, internal::resultLevel(!finite), "uid: {} | setCartesianNullspaceStiffness {} ({})",
                      logUid, stiffness, ec);
  });
}

// The desired wrench is sent like the stiffness, under "cart_force", with the same finiteness
// check and no range check.
void BaseForceControl::setCartesianDesiredForce(const std::array<double, 6>& value, std::error_code& ec) noexcept {
  internal::setFcValues(impl_.get(), "cart_force", "setCartesianDesiredForce", value.data(), value.size(), ec);
}

}  // namespace velmora
