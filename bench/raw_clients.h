#pragma once
// Baselines measured in the same run as the library, with nothing between the caller and the
// socket: a blocking client (optionally polling first, as the library's waiter does), one
// connection that keeps several requests in flight, and one connection that several threads
// share, each waiting for its own reply.

#include <arpa/inet.h>
#include <linux/futex.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench_common.h"

namespace bench {

inline int connectTcp(const std::string& address, std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &to.sin_addr) != 1 ||
      ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

/// Writes request `id` for the key into `out`: `{"g":{"<key>":null},"id":<id>}` and a carriage
/// return, the bytes the library writes for a get of the key. No allocation once `out` has grown.
inline void writeGetRequest(std::string& out, std::string_view key, std::uint64_t id) {
  out.assign("{\"g\":{\"");
  out.append(key);
  out.append("\":null},\"id\":");
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(id));
  out.append(digits, static_cast<std::size_t>(n));
  out.append("}\r");
}

using RequestWriter = std::function<void(std::string&, std::uint64_t)>;

/// One blocking connection: a request is one send, its reply the bytes up to the next carriage
/// return.
class RawClient {
 public:
  RawClient(const std::string& address, std::uint16_t port) : fd_(connectTcp(address, port)) {}
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  /// Ends a `readReply` blocked on another thread.
  void shutDown() { ::shutdown(fd_, SHUT_RDWR); }

  bool send(std::string_view bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  /// The next reply, carriage return included. With `spin`, it first polls the socket without
  /// blocking for that long (reading the clock every eighth poll), then blocks: the library's
  /// own wait policy.
  bool readReply(std::string& out, std::chrono::microseconds spin = std::chrono::microseconds(0)) {
    const auto spinUntil = spin.count() > 0 ? Clock::now() + spin : Clock::time_point::min();
    bool spinning = spin.count() > 0;
    for (unsigned round = 1;; ++round) {
      const auto at = pending_.find('\r');
      if (at != std::string::npos) {
        out.assign(pending_, 0, at + 1);
        pending_.erase(0, at + 1);
        return true;
      }
      if (spinning && (round & 7) == 0 && Clock::now() >= spinUntil) spinning = false;
      char chunk[4096];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, spinning ? MSG_DONTWAIT : 0);
      if (n < 0 && spinning && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      pending_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  bool roundTrip(std::string_view request, std::string& reply,
                 std::chrono::microseconds spin = std::chrono::microseconds(0)) {
    return send(request) && readReply(reply, spin);
  }

 private:
  int fd_;
  std::string pending_;
};

/// One connection keeping `inFlight` requests outstanding for `duration` on the calling thread:
/// it sends `inFlight` requests, then one more (its own send) for every reply it reads. The
/// requests answered per second. With `total`, it stops after that many answers instead.
inline double pipelined(const std::string& address, std::uint16_t port, int inFlight, Clock::duration duration,
                        const RequestWriter& write, std::uint64_t firstId, std::size_t total = 0) {
  RawClient client(address, port);
  if (!client.connected()) return 0;
  std::uint64_t id = firstId;
  std::string request;
  const std::size_t first = std::min(total > 0 ? total : SIZE_MAX, static_cast<std::size_t>(inFlight));
  for (std::size_t i = 0; i < first; ++i) {
    write(request, id++);
    client.send(request);
  }
  std::uint64_t answered = 0;
  std::string reply;
  const auto start = Clock::now();
  const auto end = start + duration;
  while (total > 0 ? answered < total : Clock::now() < end) {
    if (!client.readReply(reply)) return 0;
    ++answered;
    if (total > 0 && id - firstId >= total) continue;
    write(request, id++);
    client.send(request);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // The ones still in flight are read off before the connection closes.
  if (total == 0) {
    for (int i = 0; i < inFlight; ++i) client.readReply(reply);
  }
  return static_cast<double>(answered) / seconds;
}

/// One connection that `threads` threads share for `duration`, each sending a request and waiting
/// for its own reply: the least a client needs for that. Sends go out under a lock; one reading
/// thread hands each reply to the thread whose id it carries and wakes that thread alone. The
/// requests answered per second; 0 when the connection failed. With `perThread`, each thread
/// stops after that many replies instead.
inline double shared(const std::string& address, std::uint16_t port, int threads, Clock::duration duration,
                     const RequestWriter& write, std::uint64_t firstId, std::size_t perThread = 0) {
  RawClient client(address, port);
  if (!client.connected() || threads < 1) return 0;
  struct alignas(64) Slot {
    std::atomic<std::uint32_t> word{0};  // 1: replied, 2: the connection failed
  };
  const auto slots = std::make_unique<Slot[]>(static_cast<std::size_t>(threads));
  auto wake = [](std::atomic<std::uint32_t>& word, std::uint32_t value) {
    word.store(value);
    ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  };
  std::thread reader([&] {
    std::string reply;
    while (client.readReply(reply)) {
      const auto at = reply.find("\"id\":");
      if (at == std::string::npos) continue;
      const std::uint64_t id = std::strtoull(reply.c_str() + at + 5, nullptr, 10);
      if (id < firstId) continue;
      wake(slots[(id - firstId) % static_cast<std::uint64_t>(threads)].word, 1);
    }
    for (int t = 0; t < threads; ++t) wake(slots[t].word, 2);
  });
  std::mutex sending;
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> answered{0};
  std::atomic<bool> failed{false};
  std::vector<std::thread> callers;
  const auto start = Clock::now();
  for (int t = 0; t < threads; ++t) {
    callers.emplace_back([&, t] {
      std::string request;
      std::atomic<std::uint32_t>& word = slots[t].word;
      std::uint64_t n = 0;
      bool done = false;
      for (std::uint64_t seq = 0; !stop.load(std::memory_order_relaxed); ++seq) {
        if (perThread > 0 && seq >= perThread) {
          done = true;
          break;
        }
        write(request, firstId + seq * static_cast<std::uint64_t>(threads) + static_cast<std::uint64_t>(t));
        {
          std::lock_guard<std::mutex> lock(sending);
          if (!client.send(request)) break;
        }
        // A reply that has not come within a second counts as a failed connection.
        const auto giveUp = Clock::now() + std::chrono::seconds(1);
        const timespec slice{0, 100'000'000};
        std::uint32_t value = 0;
        while ((value = word.load()) == 0 && Clock::now() < giveUp) {
          ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, 0u, &slice, nullptr, 0);
        }
        if (value != 1) break;
        word.store(0);
        ++n;
      }
      if (!done && stop.load() == false) failed = true;
      answered += n;
    });
  }
  if (perThread == 0) {
    std::this_thread::sleep_for(duration);
    stop = true;
  }
  for (auto& caller : callers) caller.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  client.shutDown();
  reader.join();
  return failed ? 0 : static_cast<double>(answered.load()) / seconds;
}

}  // namespace bench
