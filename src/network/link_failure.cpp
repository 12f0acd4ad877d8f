/*
 * Turns a socket error into a cause a user can check and writes one link's error lines.
 * linkFailureCause matches the code against errno values and asio's own codes, falling back to the
 * system's message. LinkFailureLog::attempted keeps the current run's cause, its attempt count and
 * the last log time under its mutex, so a repeated cause costs one line per kRepeatEvery.
 */
#include "network/link_failure.h"

#include <asio/error.hpp>

#include <cerrno>

#include "common/globals.h"
#include "common/logging.h"

namespace velmora::internal {

namespace {

// A controller restarting is reconnected every second: one line a minute says it goes on.
constexpr std::chrono::seconds kRepeatEvery{60};

// error_code equality compares category and value exactly, so the same errno is tried in both the
// system and the generic category.
bool isErrno(const std::error_code& ec, int value) {
  return ec == std::error_code(value, std::system_category()) || ec == std::error_code(value, std::generic_category());
}

}  // namespace

std::string linkFailureCause(const std::error_code& ec, bool whileConnecting) {
  if (isErrno(ec, ECONNREFUSED)) {
    return "refused (the address answers, but nothing listens on that port: is it the controller, and its service up?)";
  }
  if (isErrno(ec, ENETUNREACH) || isErrno(ec, EHOSTUNREACH)) {
    return "unreachable (no route from this host to that address: check the address and this host's network)";
  }
  if (isErrno(ec, ETIMEDOUT) || ec == asio::error::timed_out) {
    return whileConnecting ? "timed out (no answer from that address: a wrong address, a controller switched off, "
                             "or a firewall dropping the connection)"
                           : "timed out (the controller stopped answering: switched off, unplugged, or dropped by "
                             "the network)";
  }
  if (isErrno(ec, ECONNRESET) || isErrno(ec, EPIPE)) return "reset by the peer";
  if (ec == asio::error::eof) return "closed by the peer (the controller's service ended the connection)";
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) {
    return "host not found (the name does not resolve to an address)";
  }
  return ec.message();
}

void LinkFailureLog::attempted(const std::string& host, int port, const std::error_code& ec) noexcept {
  // Any exception from locking, formatting or logging is swallowed to keep the noexcept promise;
  // that line is then lost.
  try {
    std::lock_guard<std::mutex> lock(mutex_);
    // A success ends the run, so the next failure is logged at once as a new cause.
    if (!ec) {
      runCause_.clear();
      runAttempts_ = 0;
      return;
    }
    const Clock::time_point now = Clock::now();
    // With failures every second, the first is logged at t=0, those up to t=59 are only counted,
    // and t=60 logs "61 attempts so far".
    if (ec == runCause_ && runAttempts_ != 0) {
      ++runAttempts_;
      if (now - lastLogged_ < kRepeatEvery) return;
      globalLogger()->error("uid: {} | {} {}:{} connect failed: {}; {} attempts so far", logUid, link_, host, port,
                            linkFailureCause(ec, true), runAttempts_);
    } else {
      runCause_ = ec;
      runAttempts_ = 1;
      globalLogger()->error("uid: {} | {} {}:{} connect failed: {}", logUid, link_, host, port,
                            linkFailureCause(ec, true));
    }
    lastLogged_ = now;
  } catch (...) {
  }
}

void LinkFailureLog::lost(const std::string& host, int port, const std::error_code& ec) noexcept {
  // operation_aborted is what a close the library asked for produces, so it logs nothing.
  if (!ec || ec == asio::error::operation_aborted) return;
  try {
    globalLogger()->error("uid: {} | {} {}:{} link lost: {}", logUid, link_, host, port, linkFailureCause(ec, false));
  } catch (...) {
  }
}

}  // namespace velmora::internal
