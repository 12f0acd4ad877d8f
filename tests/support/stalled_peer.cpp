/*
 * A TCP server on a given address that accepts one connection at a time, says so, and then reads
 * nothing until resume() is called, so a client's writes fill the small socket buffers and stall.
 * Once reading, it splits the bytes at each '\r' into messages, keeps each and answers a request
 * with 0 for one key of each form it holds, under the same id. connected_, reading_, stopping_ and
 * messages_ are shared with the test's thread under mutex_, and every change is signalled on
 * changed_; the destructor sets stopping_, which each wait and loop in serve checks, and joins the
 * thread.
 */
#include "support/stalled_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/writer.h>

StalledPeer::StalledPeer(const std::string& address) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Small, so a stalled connection is full after little: accepted sockets inherit it.
  const int small = 4096;
  ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
  socklen_t length = sizeof at;
  // sin_port stays 0, so the system picks a free port that getsockname reads back; on any failure
  // no thread starts and port_ keeps its default.
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 || ::listen(listener_, 4) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
    return;
  }
  port_ = ntohs(at.sin_port);
  thread_ = std::thread([this] { serve(); });
}

StalledPeer::~StalledPeer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  // Not joinable when the constructor returned early.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

void StalledPeer::resume() {
  std::lock_guard<std::mutex> lock(mutex_);
  reading_ = true;
  changed_.notify_all();
}

std::vector<std::string> StalledPeer::messages() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return messages_;
}

bool StalledPeer::waitForMessages(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
}

bool StalledPeer::waitConnected(std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return connected_; });
}

void StalledPeer::serve() {
  // One connection at a time, each in turn: a link that gave up on one (and ended it) connects
  // again, and waits unread in the backlog meanwhile, as with a controller that stopped reading.
  for (;;) {
    int fd = -1;
    while (fd < 0) {
      pollfd p{listener_, POLLIN, 0};
      // Accept is polled in 20 ms slices so stopping_ is seen that soon while no client connects.
      if (::poll(&p, 1, 20) > 0) fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
      std::unique_lock<std::mutex> lock(mutex_);
      connected_ = true;
      changed_.notify_all();
      // reading_ is never reset, so once resumed every later connection is read at once.
      changed_.wait(lock, [this] { return reading_ || stopping_; });
    }
    // A message cut short by the connection's end is dropped, as a controller drops it.
    std::string pending;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) break;
      }
      pollfd p{fd, POLLIN, 0};
      // The 20 ms slice lets stopping_ end an idle connection.
      if (::poll(&p, 1, 20) <= 0) continue;
      char chunk[64 * 1024];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      // End of file or an error ends this connection only; the loop goes back to accept the next.
      if (n <= 0) break;
      pending.append(chunk, static_cast<std::size_t>(n));
      // For "a\rb\rc" this keeps "a" and "b" and leaves "c" pending until its '\r' comes.
      for (auto cr = pending.find('\r'); cr != std::string::npos; cr = pending.find('\r')) {
        const std::string message = pending.substr(0, cr);
        pending.erase(0, cr + 1);
        {
          // Kept before it is answered: whoever has the answer finds it here.
          std::lock_guard<std::mutex> lock(mutex_);
          messages_.push_back(message);
          changed_.notify_all();
        }
        answer(fd, message);
      }
    }
    ::close(fd);
  }
}

void StalledPeer::answer(int fd, const std::string& message) {
  Json::Value request;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // Anything that is not a JSON object gets no reply.
  if (!reader->parse(message.data(), message.data() + message.size(), &request, nullptr) || !request.isObject()) return;
  Json::Value reply;
  // E.g. {"g":{"x":1},"id":7} gets {"g":{"x":0},"id":7}; the key used is the first that
  // getMemberNames gives.
  for (const char* form : {"c", "g", "s"}) {
    if (!request[form].isObject() || request[form].empty()) continue;
    reply[form][request[form].getMemberNames().front()] = 0;
  }
  // A request with no non-empty form gets no reply.
  if (reply.isNull()) return;
  reply["id"] = request["id"];
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  // MSG_NOSIGNAL below makes a gone client an ignored send error instead of SIGPIPE.
  const std::string text = Json::writeString(writer, reply) + "\r";
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}
