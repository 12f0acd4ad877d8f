#pragma once
// The waits and ports a robot's links are built with; the defaults are the controller's.

#include <chrono>

namespace velmora::internal {

struct LinkOptions {
  /// How long a request waits for its reply unless the caller gives its own wait.
  std::chrono::milliseconds requestWait{std::chrono::seconds(10)};
  /// The controller's file service port, opened beside the command link.
  int fileLinkPort = 7777;
  /// How long a file transfer waits for the controller's verdict.
  std::chrono::milliseconds fileVerdictWait{std::chrono::seconds(300)};
  /// How long the state stream waits for its first packet after a start.
  std::chrono::milliseconds firstPacketWait{std::chrono::seconds(3)};
  /// A link is lost once the controller has acknowledged nothing for this long while anything
  /// is outstanding (TcpClientOptions::liveness), or has sent nothing at all for this long while
  /// two requests or more in a row went unanswered.
  std::chrono::milliseconds liveness{std::chrono::seconds(10)};
};

}  // namespace velmora::internal
