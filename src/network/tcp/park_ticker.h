#pragma once
// One thread for the whole process looks, once a tick, at every client whose read interest is
// parked (tcp_core.h): a client whose callers have stopped requesting gets that interest back,
// so a message that comes afterwards reaches its I/O thread. Requests meanwhile only note the
// time. Before, each client had a timer of its own that requests kept putting off: a timer
// system call every other request of a robot that requests a few thousand times a second, which
// on a virtual machine traps to the host, cost a program driving 64 robots a quarter of its
// processor time per request. The ticker sleeps while no client is parked.

#include <chrono>
#include <memory>

#include "network/tcp/tcp_client.h"

namespace velmora::internal {

class ParkTicker {
 public:
  /// How often parked clients are looked at.
  static constexpr std::chrono::milliseconds kTick{1};

  /// Looks at `client` every tick from now until its `tickParked` says it is done. Under the
  /// client's mutex (which comes before the ticker's). False when the ticker could not be
  /// started or the client not added: the client must then keep its interest armed.
  static bool watch(std::weak_ptr<TcpClient::Core> client) noexcept;
};

}  // namespace velmora::internal
