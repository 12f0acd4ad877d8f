#pragma once
// Arrival stamps of datagrams, as the state receiver reads them to tell what a restarted
// controller sent from what the old one left queued. The system takes a datagram's stamp as it
// arrives only some time after the first socket of the machine asked for stamps (the switch is
// made by a kernel worker, late on a loaded machine); until then it stamps a datagram as it is
// read, and an old datagram then reads as a new one.

#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

class ArrivalStamps {
 public:
  /// A socket of its own asks for stamps for as long as this object lives.
  ArrivalStamps() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&self), sizeof self);
    socklen_t length = sizeof self_;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&self_), &length);
  }
  ~ArrivalStamps() { ::close(fd_); }
  ArrivalStamps(const ArrivalStamps&) = delete;
  ArrivalStamps& operator=(const ArrivalStamps&) = delete;

  /// Waits up to `bound` until a datagram sent to itself and read 20 ms later carries the time
  /// it arrived, not the time it was read.
  bool waitUntilTakenOnArrival(std::chrono::seconds bound) const {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
      const long long sent = nowNs();
      const char byte = 0;
      if (::sendto(fd_, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&self_), sizeof self_) != 1) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const long long stamp = readStampNs();
      if (stamp > 0 && stamp < sent + 10'000'000) return true;
    }
    return false;
  }

 private:
  static long long nowNs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  }
  // The stamp of the next datagram in ns of the wall clock; 0 without one.
  long long readStampNs() const {
    char byte = 0;
    iovec part{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(fd_, &message, 0) < 0) return 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
        timespec stamp{};
        std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
        return static_cast<long long>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
      }
    }
    return 0;
  }

  int fd_ = -1;
  sockaddr_in self_{};
};
