#pragma once
// What the log says when a link to the controller cannot be opened or is lost: the address and
// port, and the cause in the words a user checks against (refused, unreachable, timed out,
// reset). The codes and exception texts a program sees stay as they are; these lines only add
// what the library knows beyond them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace velmora::internal {

/// The cause of a failed or lost connection, with what it suggests: "refused (...)",
/// "unreachable (...)", "timed out (...)", "reset by the peer", "closed by the peer", "host not
/// found (...)", or the system's own text.
std::string linkFailureCause(const std::error_code& ec, bool whileConnecting);

/// The error lines of one link, kept by its handlers. A run of attempts that fail for the same
/// cause (a controller restarting, reconnected every second) is logged at its first attempt and
/// then at most once a minute with the number of attempts; a new cause is logged at once. Any
/// thread; never throws.
class LinkFailureLog {
 public:
  /// `link` names the link in the lines ("xService").
  explicit LinkFailureLog(const char* link) noexcept : link_(link) {}

  /// After each connection attempt: "uid: {} | xService 10.0.0.5:6666 connect failed: refused
  /// (...)" for a failure; a success ends the run.
  void attempted(const std::string& host, int port, const std::error_code& ec) noexcept;
  /// After an established connection ended: "uid: {} | xService 10.0.0.5:6666 link lost: reset by
  /// the peer". An end the library asked for itself (a stop) logs nothing.
  void lost(const std::string& host, int port, const std::error_code& ec) noexcept;

 private:
  using Clock = std::chrono::steady_clock;

  const char* link_;
  std::mutex mutex_;
  std::error_code runCause_;
  std::uint64_t runAttempts_ = 0;
  Clock::time_point lastLogged_{};
};

}  // namespace velmora::internal
