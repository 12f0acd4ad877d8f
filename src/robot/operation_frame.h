#pragma once
// The robot's side of the operation frame (network/xservice/link_operation.h): log lines and
// argument checks written to the robot's own log, the shared state checks, and the short
// operations run from a table (`Operation`, `runRequest`).

#include <fmt/format.h>
#include <json/value.h>
#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <velmora/base_robot.h>
#include <velmora/error.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/enum_names.h"
#include "common/formatters.h"
#include "common/globals.h"
#include "common/logging.h"
#include "common/operation_log.h"
#include "common/reply_read.h"
#include "common/result_codes.h"
#include "network/xservice/link_operation.h"
#include "robot_impl/robot_impl.h"

namespace velmora::internal {

// ---- Log lines ----

/// The robot's own log (the console logger until the first connection set it up).
inline std::shared_ptr<spdlog::logger> robotLog(const BaseRobot::Impl& impl) noexcept {
  try {
    return impl.service->logger();
  } catch (...) {
    return nullptr;
  }
}

/// A line at `level` to the global log and then, with the same text, to the robot log.
template <typename... Args>
void logBoth(const BaseRobot::Impl& impl, spdlog::level::level_enum level, fmt::format_string<Args...> format,
             Args&&... args) noexcept {
  try {
    logOperation(robotLog(impl), level, logLine(format, std::forward<Args>(args)...));
  } catch (...) {
  }
}

/// End line: info level, global log then robot log.
template <typename... Args>
void logEnd(const BaseRobot::Impl& impl, fmt::format_string<Args...> format, Args&&... args) noexcept {
  logBoth(impl, spdlog::level::info, format, std::forward<Args>(args)...);
}

/// A line to the robot log only: the lines of files, projects, tools, time and state recovery
/// concern this one controller and stay out of the global log.
template <typename... Args>
void logRobotOnly(const BaseRobot::Impl& impl, spdlog::level::level_enum level, fmt::format_string<Args...> format,
                  Args&&... args) noexcept {
  try {
    if (const auto log = robotLog(impl)) log->log(level, logLine(format, std::forward<Args>(args)...));
  } catch (...) {
  }
}

// ---- Argument checks ----

/// A refused argument: `ec` = `code` and the check's line at error level to both logs. The
/// caller returns without a request.
template <typename... Args>
void refuse(const BaseRobot::Impl& impl, std::error_code& ec, int code, fmt::format_string<Args...> format,
            Args&&... args) noexcept {
  ec = makeErrorCode(code);
  logBoth(impl, spdlog::level::err, format, std::forward<Args>(args)...);
}

/// The shared "uninitialized" check: false, `ec` = 255 and `line` ("uid: {} | <op>
/// uninitialized({})", uid then `ec`) at error level when there is no motion control yet.
bool requireMotionControl(const BaseRobot::Impl& impl, std::error_code& ec,
                          fmt::format_string<const LogUid&, const std::error_code&> line) noexcept;

/// The shared "control mode error" check: false, `ec` = 262 and `line` ("uid: {} | <op>
/// control mode error {} ({})", uid, the current mode's name, `ec`) when NrtRLTask was never
/// chosen (no RL-task motion control).
bool requireRlTaskControl(const BaseRobot::Impl& impl, std::error_code& ec,
                          fmt::format_string<const LogUid&, std::string_view, const std::error_code&> line) noexcept;

// ---- Requests ----

/// The most common operation body: "c" {key: value} on `link`, waiting `timeout` (the link's
/// request wait when none), then the reply is the code (`takeReplyCode`). Part of the frame.
VELMORA_FRAME void commandForCode(XService& link, const std::string& key, const Json::Value& value, std::error_code& ec,
                                  std::optional<std::chrono::nanoseconds> timeout = std::nullopt) {
  Json::Value reply;
  link.sendCommand(key, value, reply, ec, timeout.value_or(link.requestWait()));
  takeReplyCode(reply, ec);
}

// ---- Short operations as data ----

/// The request form of a short operation.
enum class Form { command, get, set };

/// What a short operation reads of its reply: `code`, the controller's code a command carries
/// (`takeReplyCode`; the set form's answer always is its code). Every short operation reads it:
/// an answer left unread would pass a refusal, or a reply that is no verdict, for success.
enum class ReplyKind { code };

/// A short operation whose body is one request and one reading of its reply: its key, form and
/// reply kind, and its log lines. The lines are fmt format strings: `entry` (debug, global log
/// only) takes the uid and the operation's values; `end` (info, global log then robot log, or
/// only the robot log, without the uid, with `endToRobotOnly`) takes the same and then the
/// code. A line that prints its values in another order names them by position ("{2}"). Either
/// may be null: no line.
struct Operation {
  std::string key;
  Form form = Form::command;
  ReplyKind reply = ReplyKind::code;
  const char* entry = nullptr;
  const char* end = nullptr;
  bool endToRobotOnly = false;
};

/// Runs `op` on the robot's command link with `value`, logging `values` in its lines. `value`
/// is a JSON value, or a callable that builds it inside the boundary: one taking the code may
/// refuse the arguments by setting it (nothing is sent; the end line still tells). The whole
/// frame is inlined: the operation calls the link's form itself.
template <typename Value, typename... Values>
VELMORA_FRAME void runRequest(const BaseRobot::Impl& impl, const Operation& op, Value&& value, std::error_code& ec,
                              const Values&... values) noexcept {
  if (op.entry != nullptr) logEntry(fmt::runtime(op.entry), logUid, values...);
  runOperation(ec, [&]() VELMORA_FRAME_BODY {
    XService& link = *impl.service;
    Json::Value built;
    const Json::Value* param = &built;
    if constexpr (std::is_invocable_v<Value, std::error_code&>) {
      built = value(ec);
      if (ec) return;
    } else if constexpr (std::is_invocable_v<Value>) {
      built = value();
    } else {
      param = &value;
    }
    // The set form's answer is its code already.
    Json::Value reply;
    switch (op.form) {
      case Form::command:
        link.sendCommand(op.key, *param, reply, ec, link.requestWait());
        break;
      case Form::get:
        link.getValue(op.key, *param, reply, ec);
        break;
      case Form::set:
        link.setValue(op.key, *param, ec);
        return;
    }
    if (op.reply == ReplyKind::code) takeReplyCode(reply, ec);
  });
  if (op.end == nullptr) return;
  if (op.endToRobotOnly) {
    logRobotOnly(impl, spdlog::level::info, fmt::runtime(op.end), values..., ec);
  } else {
    logEnd(impl, fmt::runtime(op.end), logUid, values..., ec);
  }
}

}  // namespace velmora::internal
