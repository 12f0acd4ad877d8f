// Monitoring limits, gain and friction ("eci.fc.monitor"), and the overlays ("eci.fc.set" to
// configure, "eci.fc.overlay" to drive). The controller holds every value; the library only
// enforces the ranges before sending.

#include <fmt/format.h>
#include <json/value.h>
#include <velmora/error.h>
#include <velmora/force_control.h>

#include <cstddef>
#include <limits>
#include <string>

#include "common/formatters.h"
#include "common/globals.h"
#include "common/result_codes.h"
#include "common/value_checks.h"
#include "force_control/force_control_frame.h"
#include "force_control/force_control_impl.h"
#include "network/xservice/link_operation.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace {

// Upper end, included, of the sine phase range and of the Lissajous phase difference range.
constexpr double kPi = 3.141592653589793;
/// {"cmd": cmd} for the overlay driving commands.
VELMORA_FRAME void driveOverlay(BaseForceControl::Impl* impl, const char* cmd, const char* name,
                                std::error_code& ec) noexcept {
  // No argument is checked, since the request carries only the command name; it goes under
  // "eci.fc.overlay" and the result line is written at info level whatever code comes back.
  internal::runOperation(impl, ec, [&](const BaseForceControl::Impl& fc) VELMORA_FRAME_BODY {
    // The request has no "param" member, only {"cmd": cmd}.
    Json::Value request(Json::objectValue);
    request["cmd"] = cmd;
    internal::sendFcRequest(*fc.link, "overlay", request, ec);
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | {} ({})", logUid, name, ec);
  });
}

/// "values" whose first element, a line direction or plane, is a JSON integer.
Json::Value overlayCommand(const char* cmd, int selector, std::initializer_list<double> reals) {
  // For example, overlayCommand("sine_overlay", 1, {2.0, 0.5, 0.1, 0.0}) gives {"cmd":
  // "sine_overlay", "param": {"values": [1, 2.0, 0.5, 0.1, 0.0]}}.
  Json::Value request(Json::objectValue);
  request["cmd"] = cmd;
  // Indexing "param" creates it as an object, and the reference binds to the array just stored, so
  // the appends below land inside the request.
  Json::Value& values = request["param"]["values"] = Json::Value(Json::arrayValue);
  // Appended as an int, so it stays a JSON integer and is not written as a real.
  values.append(selector);
  for (double value : reals) values.append(value);
  return request;
}

}  // namespace

// There is no range to check, so this never refuses; the flag travels as "param"."enable" under
// "eci.fc.monitor".
void BaseForceControl::fcMonitor(bool enable, std::error_code& ec) noexcept {
  internal::runOperation(impl(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    Json::Value request(Json::objectValue);
    request["cmd"] = "monitor";
    request["param"]["enable"] = enable;
    internal::sendFcRequest(*fc.link, "monitor", request, ec);
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | fcMonitor ({})", logUid, ec);
  });
}

void BaseForceControl::setCartesianMaxVel(const std::array<double, 6>& velocity, std::error_code& ec) noexcept {
  // setFcLimit checks every element against the range of the limit before sending; the count here
  // is always 6.
  internal::setFcLimit(impl(), internal::FcLimit::cartesianMaxVel, velocity.data(), velocity.size(), ec);
}

void BaseForceControl::setCartesianControlMaxVel(const std::array<double, 6>& max_cart_vel,
                                                 std::error_code& ec) noexcept {
  // Of the six elements, the last three are checked against a range of their own, the first three
  // against another.
  internal::setFcLimit(impl(), internal::FcLimit::cartesianControlMaxVel, max_cart_vel.data(), max_cart_vel.size(), ec);
}

void BaseForceControl::setCartesianControlMaxWrench(const std::array<double, 6>& max_wrench,
                                                    std::error_code& ec) noexcept {
  internal::setFcLimit(impl(), internal::FcLimit::cartesianControlMaxWrench, max_wrench.data(), max_wrench.size(), ec);
}

void BaseForceControl::setSineOverlay(int line_dir, double amplify, double frequency, double phase, double bias,
                                      std::error_code& ec) noexcept {
  internal::runOperation(impl(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    using internal::inRange;
    // Only selectors 0, 1 and 2 pass; since inRange is false for NaN, a NaN phase or bias is
    // refused here with the range code and nothing is sent.
    if (line_dir < 0 || line_dir > 2 || !inRange(phase, 0.0, kPi) || !inRange(bias, 0.0, 10.0)) {
      internal::refuse(*fc.link, ec, internal::kParameterExceedCode,
                       "uid: {} | setSineOverlay axis:{}, phase:{}, bias:{} over-range", logUid, line_dir, phase, bias);
      return;
    }
    // Amplitude and frequency have no range, but NaN or infinity would travel as another value.
    const bool finite = internal::allFinite(amplify) && internal::allFinite(frequency);
    // An infinite or NaN amplitude, e.g. amplify = inf, sends nothing and sets the
    // invalid-argument code instead of the range code.
    if (finite) {
      internal::sendFcRequest(*fc.link, "set",
                              overlayCommand("sine_overlay", line_dir, {amplify, frequency, phase, bias}), ec);
    } else {
      ec = makeErrorCode(internal::kArgumentInvalidCode);
    }
    // Only that locally refused case logs at error level; a failure code from the link or the
    // controller is still logged at info.
    internal::logBoth(*fc.link, internal::resultLevel(!finite),
                      "uid: {} | setSineOverlay {}, {}Nm, {}Hz, {}rad, {}Nm ({})", logUid, line_dir, amplify, frequency,
                      phase, bias, ec);
  });
}

void BaseForceControl::setLissajousOverlay(int plane, double amplify_one, double frequency_one, double amplify_two,
                                           double frequency_two, double phase_diff, std::error_code& ec) noexcept {
  internal::runOperation(impl(), ec, [&](const Impl& fc) VELMORA_FRAME_BODY {
    using internal::inRange;
    // All six tests must hold; e.g. amplify_one = 25 exceeds 0..20 and refuses the whole call. A
    // NaN or infinite value fails its range test, so no separate finiteness check is needed.
    const bool inside = plane >= 0 && plane <= 2 && inRange(amplify_one, 0.0, 20.0) &&
                        inRange(amplify_two, 0.0, 20.0) && inRange(frequency_one, 0.0, 5.0) &&
                        inRange(frequency_two, 0.0, 5.0) && inRange(phase_diff, 0.0, kPi);
    if (!inside) {
      internal::refuse(*fc.link, ec, internal::kParameterExceedCode,
                       "uid: {} | setLissajousOverlay {},{},{},{},{},{} over-range", logUid, plane, amplify_one,
                       frequency_one, amplify_two, frequency_two, phase_diff);
      return;
    }
    // Sent in pairs per axis, not in the order the ranges are checked.
    internal::sendFcRequest(*fc.link, "set",
                            overlayCommand("lissajous_overlay", plane,
                                           {amplify_one, frequency_one, amplify_two, frequency_two, phase_diff}),
                            ec);
    // Written at info level even when the link or the controller reports a failure.
    internal::logBoth(*fc.link, spdlog::level::info, "uid: {} | setLissajousOverlay {},{},{},{},{},{} ({})", logUid,
                      plane, amplify_one, frequency_one, amplify_two, frequency_two, phase_diff, ec);
  });
}

// The four overlay drivers differ only in the "cmd" value and in the name on their log line.
void BaseForceControl::startOverlay(std::error_code& ec) noexcept { driveOverlay(impl(), "start", "startOverlay", ec); }

void BaseForceControl::stopOverlay(std::error_code& ec) noexcept { driveOverlay(impl(), "stop", "stopOverlay", ec); }

void BaseForceControl::pauseOverlay(std::error_code& ec) noexcept { driveOverlay(impl(), "pause", "pauseOverlay", ec); }

void BaseForceControl::restartOverlay(std::error_code& ec) noexcept {
  driveOverlay(impl(), "restart", "restartOverlay", ec);
}

}  // namespace velmora
