#pragma once
// Counts the messages a program sends and receives on its TCP connections, the library's and
// the raw clients' alike, while `countWire` is set: a message ends in a carriage return, which
// JSON text never holds raw, so the carriage returns in the bytes passed to `send`, `sendmsg`
// and `recv` on stream sockets are the messages. It replaces those C functions (and `socket`,
// to know the stream sockets) with the system calls they make, one each as before, so a count
// of system calls is the same with it. Include it in exactly one file of a benchmark program
// (counted.h does).

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace bench {

inline std::atomic<bool> countWire{false};
inline std::atomic<std::uint64_t> messagesSent{0};
inline std::atomic<std::uint64_t> messagesReceived{0};

namespace wire {

constexpr int kTracked = 4096;
// Descriptors made as stream sockets; a datagram socket that takes the number clears it.
inline std::atomic<bool> streams[kTracked];

inline void markSocket(int fd, bool stream) noexcept {
  if (fd >= 0 && fd < kTracked) streams[fd].store(stream, std::memory_order_relaxed);
}

inline bool isStream(int fd) noexcept {
  return fd >= 0 && fd < kTracked && streams[fd].load(std::memory_order_relaxed);
}

inline std::uint64_t ends(const void* data, std::size_t size) noexcept {
  std::uint64_t n = 0;
  const auto* at = static_cast<const char*>(data);
  const char* end = at + size;
  while ((at = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(end - at)))) != nullptr) {
    ++n;
    ++at;
  }
  return n;
}

inline void count(std::atomic<std::uint64_t>& total, int fd, const void* data, long done) noexcept {
  if (done <= 0 || !countWire.load(std::memory_order_relaxed) || !isStream(fd)) return;
  total.fetch_add(ends(data, static_cast<std::size_t>(done)), std::memory_order_relaxed);
}

}  // namespace wire
}  // namespace bench

extern "C" {

int socket(int domain, int type, int protocol) noexcept {
  const int fd = static_cast<int>(::syscall(SYS_socket, domain, type, protocol));
  bench::wire::markSocket(fd, (type & 0xf) == SOCK_STREAM);
  return fd;
}

ssize_t send(int fd, const void* data, std::size_t size, int flags) {
  const long n = ::syscall(SYS_sendto, fd, data, size, flags, nullptr, 0);
  bench::wire::count(bench::messagesSent, fd, data, n);
  return n;
}

ssize_t recv(int fd, void* data, std::size_t size, int flags) {
  const long n = ::syscall(SYS_recvfrom, fd, data, size, flags, nullptr, nullptr);
  bench::wire::count(bench::messagesReceived, fd, data, n);
  return n;
}

ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
  const long n = ::syscall(SYS_sendmsg, fd, message, flags);
  if (n > 0 && bench::countWire.load(std::memory_order_relaxed) && bench::wire::isStream(fd)) {
    // What was sent is the front of the vectors, `n` bytes of it.
    std::size_t left = static_cast<std::size_t>(n);
    for (std::size_t i = 0; i < message->msg_iovlen && left > 0; ++i) {
      const std::size_t part = std::min(left, message->msg_iov[i].iov_len);
      bench::messagesSent.fetch_add(bench::wire::ends(message->msg_iov[i].iov_base, part), std::memory_order_relaxed);
      left -= part;
    }
  }
  return n;
}
}
