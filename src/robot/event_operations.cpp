// `BaseRobot`'s event watcher and stored event information, and state recovery.

#include <velmora/base_robot.h>

#include "robot/operation_frame.h"

namespace velmora {

using internal::makeErrorCode;

namespace {

constexpr int kNotWatchedCode = 272;

bool knownEvent(Event type) noexcept {
  const int value = static_cast<int>(type);
  return value >= static_cast<int>(Event::moveExecution) && value <= static_cast<int>(Event::logReporter);
}

}  // namespace

void BaseRobot::setEventWatcher(Event type, const EventCallback& callback, std::error_code& ec) noexcept {
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    // Not a silent success: the caller would wait for events that never come.
    if (!knownEvent(type)) {
      ec = makeErrorCode(internal::kArgumentInvalidCode);
      return;
    }
    impl_->setEventWatcher(type, callback, ec);
  });
}

EventInfo BaseRobot::queryEventInfo(Event type, std::error_code& ec) noexcept {
  EventInfo info;
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    if (!knownEvent(type)) {
      ec = makeErrorCode(internal::kArgumentInvalidCode);
    } else if (type == Event::moveExecution) {
      if (impl_->motionControl) {
        info = impl_->motionControl->executionInfo();
      } else {
        ec = makeErrorCode(internal::kUninitializedCode);
      }
    } else if (impl_->eventWatched(type)) {
      info = impl_->queryEventInfo(type);
    } else {
      ec = makeErrorCode(kNotWatchedCode);
    }
  });
  if (ec) info.clear();
  return info;
}

void BaseRobot::recoverState(int item, std::error_code& ec) noexcept {
  // The controller's answer is its verdict on the reset: a refused reset must not read as done.
  static const internal::Operation op{"rsc.emer_stop.reset",
                                      internal::Form::command,
                                      internal::ReplyKind::code,
                                      nullptr,
                                      "recover state, item: {}, id: {}",
                                      true};
  internal::runRequest(
      *impl_, op,
      [&](std::error_code& refused) {
        if (item != 1) refused = makeErrorCode(internal::kArgumentInvalidCode);
        return Json::Value();
      },
      ec, item);
}

}  // namespace velmora
