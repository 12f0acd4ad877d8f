// `BaseCobot`'s path recording on the controller, the saved paths, and their replay through
// the non-real-time motion queue.

#include <velmora/cobot.h>

#include <cmath>

#include "common/json_read.h"
#include "robot/controller_paths.h"
#include "robot/operation_frame.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

// Starts a time-based recording. The builder sends {"type": "time", "duration": duration,
// "signals": []} with duration as given. The end line prints it in seconds.
void BaseCobot::startRecordPath(int duration, std::error_code& ec) noexcept {
  static const internal::Operation op{"move.record.start", internal::Form::command, internal::ReplyKind::code,
                                      "uid: {} | startRecordPath {}",
                                      "uid: {} | startRecordPath end, duration: {}s ({})"};
  internal::runRequest(
      impl(), op,
      [&] {
        Json::Value value(Json::objectValue);
        value["type"] = "time";
        value["duration"] = duration;
        // Always an empty array: no signals are recorded with the path.
        value["signals"] = Json::Value(Json::arrayValue);
        return value;
      },
      ec, duration);
}

void BaseCobot::stopRecordPath(std::error_code& ec) noexcept {
  static const internal::Operation op{"move.record.stop", internal::Form::command, internal::ReplyKind::code,
                                      "uid: {} | stopRecordPath", "uid: {} | stopRecordPath end ({})"};
  // The stop command carries a null value.
  internal::runRequest(impl(), op, Json::Value(), ec);
}

void BaseCobot::cancelRecordPath(std::error_code& ec) noexcept {
  // Only the key is set, so the form is command, the reply is read as a code and both lines are
  // null: a cancel writes no log line at all.
  static const internal::Operation op{"move.record.cancel"};
  internal::runRequest(impl(), op, Json::Value(), ec);
}

// The "as" member is added only when saveAs is not empty. For example, name "p1" with saveAs ""
// sends {"name": "p1"}, while saveAs "p2" adds "as": "p2".
void BaseCobot::saveRecordPath(const std::string& name, std::error_code& ec, const std::string& saveAs) noexcept {
  internal::logEntry("uid: {} | saveRecordPath {}, {}", logUid, name, saveAs);
  // Set only once the request is about to go out. A refused name already logged its error line, so
  // the end line is skipped.
  bool sent = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    // Both names become files on the controller: ".." or a separator would name another place.
    if (!internal::isPlainOrEmptyName(name) || !internal::isPlainOrEmptyName(saveAs)) {
      internal::refuse(impl(), ec, internal::kArgumentInvalidCode, "uid: {} | saveRecordPath name invalid ({})", logUid,
                       ec);
      return;
    }
    Json::Value value(Json::objectValue);
    value["name"] = name;
    if (!saveAs.empty()) value["as"] = saveAs;
    sent = true;
    // The command waits the link's request wait because no timeout is passed.
    internal::commandForCode(*impl().service, "move.record.save", value, ec);
  });
  if (sent) {
    internal::logEnd(impl(), "uid: {} | saveRecordPath end, name: {}, saveAs: {} ({})", logUid, name, saveAs, ec);
  }
}

// Does not talk to the controller directly. Once every check passes, the replay is appended to
// motion control's queue. The checks run in this order: motion control exists, the mode, the name,
// then the rate.
void BaseCobot::replayPath(const std::string& name, double rate, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | replayPath {}, {}", logUid, name, rate);
  bool queued = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    auto& robot = impl();
    // Gives the uninitialized code with no log line; queued stays false, so there is no end line
    // either.
    if (!robot.motionControl) {
      ec = makeErrorCode(internal::kUninitializedCode);
      return;
    }
    const MotionControlMode mode = robot.motionControlMode.load();
    // Only these two modes are refused. Unlike appending moves, every other mode, Idle and
    // NrtCommand included, accepts a replay.
    if (mode == MotionControlMode::NrtRLTask || mode == MotionControlMode::RtCommand) {
      internal::refuse(robot, ec, internal::kControlModeErrorCode, "uid: {} | replayPath control mode error {} ({})",
                       logUid, internal::enumName(mode), ec);
      return;
    }
    // An empty name passes this check and is queued as it is.
    if (!internal::isPlainOrEmptyName(name)) {
      internal::refuse(robot, ec, internal::kArgumentInvalidCode, "uid: {} | replayPath name invalid ({})", logUid, ec);
      return;
    }
    // NaN would go out as null and the controller would replay at a rate nobody chose.
    if (!std::isfinite(rate)) {
      internal::refuse(robot, ec, internal::kArgumentInvalidCode, "uid: {} | replayPath rate {} invalid ({})", logUid,
                       rate, ec);
      return;
    }
    Json::Value params(Json::objectValue);
    params["name"] = name;
    params["rate"] = rate;
    // appendReplay takes no error code. queued records that the replay reached the queue, which is
    // what gates the end line.
    robot.motionControl->appendReplay(params);
    queued = true;
  });
  if (queued) internal::logEnd(impl(), "uid: {} | replayPath end, name: {}, rate: {} ({})", logUid, name, rate, ec);
}

// With removeAll the name is ignored and a null value goes to the remove-all key. Otherwise the
// name is sent as a bare string.
void BaseCobot::removePath(const std::string& name, std::error_code& ec, bool removeAll) noexcept {
  internal::logEntry("uid: {} | removePath {}, {}", logUid, name, removeAll);
  bool sent = false;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    // Removing all sends no name; a single name is a file on the controller, and ".." or a
    // name with separators would remove another one.
    if (!removeAll && !internal::isPlainOrEmptyName(name)) {
      internal::refuse(impl(), ec, internal::kArgumentInvalidCode, "uid: {} | removePath name invalid ({})", logUid,
                       ec);
      return;
    }
    sent = true;
    // sent is set before either command, so a failed send still logs the end line with its code.
    if (removeAll) {
      internal::commandForCode(*impl().service, "move.record.remove.all", Json::Value(), ec);
    } else {
      internal::commandForCode(*impl().service, "move.record.remove", Json::Value(name), ec);
    }
  });
  if (sent) {
    internal::logEnd(impl(), "uid: {} | removePath end, name: {}, removeAll: {} ({})", logUid, name, removeAll, ec);
  }
}

// The reply must be an array whose every element reads as a string. One bad element makes the
// whole reply unreadable.
std::vector<std::string> BaseCobot::queryPathLists(std::error_code& ec) noexcept {
  std::vector<std::string> names;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value reply;
    impl().service->getValue("move.record.paths", Json::Value(), reply, ec);
    if (ec) return;
    if (!reply.isArray()) {
      ec = makeErrorCode(internal::kUnreadableReplyCode);
      return;
    }
    for (const Json::Value& path : reply) {
      std::string pathName;
      if (!internal::readString(path, pathName)) {
        ec = makeErrorCode(internal::kUnreadableReplyCode);
        return;
      }
      names.push_back(std::move(pathName));
    }
  });
  // Clears a partly filled list, so on any error, including a failed read, the caller gets an
  // empty list and never a partial one.
  if (ec) names.clear();
  return names;
}

}  // namespace velmora
