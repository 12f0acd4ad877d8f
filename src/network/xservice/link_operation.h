#pragma once
// The frame of an operation over a command link, as the robot, model, force-control and
// EtherCAT objects all follow it: an entry line (debug, global log only), the operation's own
// argument checks (a refused argument logs its line and sends nothing), one or a few requests
// on the link's named forms, the reply read with its kind checked, an end line (global log,
// then the same text to the robot log the link carries).
//
// The operations are noexcept and the controller may answer anything, so the body of each one
// runs inside `runOperation`: whatever a reply read still throws becomes -260 ("protocol
// mismatch") at the operation's boundary instead of terminating the caller's program. The
// boundary is inlined into the operation: it adds no call between the operation and its link.
//
// Log helpers take an fmt format string; each value is cut as `logLine` says
// (common/operation_log.h); a line that fails to format or to write costs only that line. The
// last "({})" of a line prints `ec`'s integer value (the formatter in common/formatters.h).

#include <fmt/format.h>
#include <spdlog/common.h>
#include <spdlog/logger.h>
#include <velmora/error.h>

#include <memory>
#include <system_error>
#include <utility>

#include "common/formatters.h"
#include "common/frame_inline.h"
#include "common/globals.h"
#include "common/logging.h"
#include "common/operation_log.h"
#include "common/reply_read.h"
#include "common/result_codes.h"
#include "network/xservice/xservice.h"

namespace velmora::internal {

// ---- The boundary ----

/// Clears `ec`, then runs `body`; anything it throws (a JSON read the kind checks did not
/// foresee, memory exhaustion) sets `ec` to -260. Use it around everything between the entry
/// line and the end line; `body` returns nothing and leaves its result in captured variables.
/// Write the body `[&]() VELMORA_FRAME_BODY { ... }`, so that it, too, is inlined.
template <typename Body>
VELMORA_FRAME void runOperation(std::error_code& ec, Body&& body) noexcept {
  ec = makeErrorCode(0);
  try {
    body();
  } catch (...) {
    ec = makeErrorCode(kReplyExceptionCode);
  }
}

/// The same for an object a move may have left empty: 255 and nothing else when `impl` is
/// null; `body` receives the implementation.
template <typename Impl, typename Body>
VELMORA_FRAME void runOperation(Impl* impl, std::error_code& ec, Body&& body) noexcept {
  ec = makeErrorCode(0);
  if (impl == nullptr) {
    ec = makeErrorCode(kNoObjectCode);
    return;
  }
  try {
    body(*impl);
  } catch (...) {
    ec = makeErrorCode(kReplyExceptionCode);
  }
}

// ---- Log lines ----

/// Entry line: debug level, global log only. Formatted only when the global log would write
/// it (it is off at the default level, and operations should not pay for it).
template <typename... Args>
void logEntry(fmt::format_string<Args...> format, Args&&... args) noexcept {
  try {
    const auto& global = globalLogger();
    if (!global || !global->should_log(spdlog::level::debug)) return;
    global->log(spdlog::level::debug, logLine(format, std::forward<Args>(args)...));
  } catch (...) {
  }
}

/// The robot log as the link carries it (the robot's, or one set up from it).
inline std::shared_ptr<spdlog::logger> robotLog(const XService& link) noexcept {
  try {
    return link.logger();
  } catch (...) {
    return nullptr;
  }
}

/// A line at `level` to the global log, then the same text to the link's robot log.
template <typename... Args>
void logBoth(const XService& link, spdlog::level::level_enum level, fmt::format_string<Args...> format,
             Args&&... args) noexcept {
  try {
    logOperation(robotLog(link), level, logLine(format, std::forward<Args>(args)...));
  } catch (...) {
  }
}

/// A refused argument: `ec` = `code` and the check's line at error level to both logs. The
/// caller returns without a request.
template <typename... Args>
void refuse(const XService& link, std::error_code& ec, int code, fmt::format_string<Args...> format,
            Args&&... args) noexcept {
  ec = makeErrorCode(code);
  logBoth(link, spdlog::level::err, format, std::forward<Args>(args)...);
}

}  // namespace velmora::internal
