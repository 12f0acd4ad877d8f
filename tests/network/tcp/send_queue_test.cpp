// The write side on a socket pair that holds little, driven as the client drives it: a sender
// writes when the write side is free and queues otherwise; the I/O thread writes the queue when
// the peer has read.

#include <gmock/gmock.h>

#include <sys/socket.h>
#include <unistd.h>

#include <asio/error.hpp>

#include <cerrno>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "common/case_name.h"
#include "network/tcp/send_queue.h"

using velmora::internal::SendQueue;
using velmora::internal::TcpClient;
using Posted = TcpClient::Posted;
using namespace std::chrono_literals;

namespace {

// A socket pair with 4096-byte buffers stands in for the client's connection, so a few kilobytes
// fill it and writes go partial. The mutex, changed and up are the client state the SendQueue is
// built on; queue calls are made with mutex held.
class Link {
 public:
  explicit Link(std::size_t bound = std::numeric_limits<std::size_t>::max()) : queue(bound, changed, up) {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    writer_ = fds[0];
    reader_ = fds[1];
    const int small = 4096;
    ::setsockopt(writer_, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(reader_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Opened before any post, as a new connection would be.
    queue.open();
  }
  ~Link() {
    ::close(writer_);
    closePeer();
  }

  // Follows the sender's path. While the queue is busy the message is queued behind the others.
  // Otherwise beginDirect gives it its number, the send runs outside the lock, and endDirect uses
  // the count sent and errno to decide the result, queueing what was not written.
  Posted post(std::string_view bytes, std::uint64_t* number = nullptr) {
    std::unique_lock<std::mutex> lock(mutex);
    if (queue.busy()) return queue.enqueue(bytes, number);
    // As the client's sender does: the write itself with the lock released.
    const std::uint64_t mine = queue.beginDirect(number);
    lock.unlock();
    const ssize_t sent = ::send(writer_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // errno is read at once, before locking can change it.
    const int error = sent < 0 ? errno : 0;
    lock.lock();
    return queue.endDirect(lock, writer_, bytes, mine, sent, error);
  }
  // Fills the socket so that the next write takes nothing; the filler arrives first.
  std::size_t fill() {
    const std::string chunk(1024, '~');
    std::size_t filled = 0;
    // Stops at the first send that takes nothing, so the next write would block.
    for (ssize_t n; (n = ::send(writer_, chunk.data(), chunk.size(), MSG_DONTWAIT)) > 0;) filled += n;
    return filled;
  }
  // Everything the peer receives until the queue is empty.
  std::string drain() {
    std::string got;
    // Each turn reads what the peer has, which frees buffer space, then writes more of the queue
    // under the lock; the turn cap ends a queue that never empties.
    for (int turn = 0; turn < 10'000; ++turn) {
      receive(got);
      std::unique_lock<std::mutex> lock(mutex);
      if (queue.empty()) break;
      std::error_code broken;
      queue.writeQueued(lock, writer_, broken);
      if (broken) ADD_FAILURE() << broken.message();
    }
    // Picks up the bytes of the last write.
    receive(got);
    return got;
  }
  void closePeer() {
    if (reader_ >= 0) ::close(reader_);
    // Marked closed so the destructor does not close it again.
    reader_ = -1;
  }
  std::size_t unsent() {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.unsentBytes();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<bool> up{true};
  SendQueue queue;

 private:
  void receive(std::string& got) const {
    char buffer[65536];
    for (ssize_t n; (n = ::recv(reader_, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) got.append(buffer, n);
  }

  int writer_ = -1;
  int reader_ = -1;
};

// Message `i` of `size` bytes, told apart from its neighbours by its content.
std::string message(std::size_t i, std::size_t size) {
  std::string text;
  while (text.size() < size) text += std::to_string(i) + ',';
  text.resize(size);
  return text;
}

struct PartialCase {
  const char* name;
  // Fills the socket before posting, so even the first message is queued whole rather than written
  // in part.
  bool filled;
  std::vector<std::size_t> sizes;
};

const PartialCase kPartialCases[] = {
    {"one message larger than the socket", false, {1 << 20}},
    {"small ones behind a partial write", false, {300'000, 7, 1, 4096, 9}},
    {"all behind a full socket", true, {5, 70'000, 3, 70'000}},
    {"more than one writev takes", true, std::vector<std::size_t>(150, 33)},
};

void PrintTo(const PartialCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class SendQueuePartialWrites : public ::testing::TestWithParam<PartialCase> {};

TEST_P(SendQueuePartialWrites, KeepEveryMessageWholeAndInOrder) {
  const PartialCase& c = GetParam();
  Link link;
  const std::size_t filler = c.filled ? link.fill() : 0;
  std::string expected;
  std::uint64_t last = 0;
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    expected += message(i, c.sizes[i]);
    // Every post reports queued, including a direct write that went only in part; last ends up as
    // the number of the final message.
    EXPECT_EQ(link.post(message(i, c.sizes[i]), &last), Posted::queued) << c.name << " #" << i;
  }
  EXPECT_GT(link.unsent(), 0u) << c.name << ": the socket never filled";
  const std::string got = link.drain();
  ASSERT_EQ(got.size(), filler + expected.size()) << c.name;
  // The filler arrives first, then every message whole and in post order.
  EXPECT_TRUE(got.compare(filler, std::string::npos, expected) == 0) << c.name;
  EXPECT_EQ(link.unsent(), 0u) << c.name;
  std::unique_lock<std::mutex> lock(link.mutex);
  // A deadline already passed still gives no error once the message is written, so the call does
  // not wait.
  EXPECT_FALSE(link.queue.waitWritten(lock, last, link.queue.connection(), std::chrono::steady_clock::now()))
      << c.name << ": the last message counts as written";
}

INSTANTIATE_TEST_SUITE_P(SendQueue, SendQueuePartialWrites, ::testing::ValuesIn(kPartialCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

TEST(SendQueue, WithdrawTakesBackOnlyAMessageNoneOfWhoseBytesLeft) {
  Link link;
  // Larger than the socket holds, so it is written in part and stays queued as number 1; the next
  // three are numbers 2, 3 and 4, with 10, 20 and 30 bytes.
  const std::string first = message(0, 300'000);  // written in part at once
  std::uint64_t number = 0;
  ASSERT_EQ(link.post(first, &number), Posted::queued);
  ASSERT_EQ(number, 1u);
  for (const char* text : {"aaaaaaaaaa", "bbbbbbbbbbbbbbbbbbbb", "cccccccccccccccccccccccccccccc"}) link.post(text);
  const struct {
    std::uint64_t number;
    bool taken;
    const char* why;
  } steps[] = {
      {1, false, "partly written"}, {3, true, "queued"},           {3, false, "taken back already"},
      {4, true, "the newest"},      {9, false, "never given out"}, {0, false, "the number of nothing"},
  };
  for (const auto& s : steps) {
    const std::size_t before = link.unsent();
    std::lock_guard<std::mutex> lock(link.mutex);
    EXPECT_EQ(link.queue.withdraw(s.number), s.taken) << s.why;
    // Withdrawing number n of these frees 10 * (n - 1) bytes: 20 for 3 and 30 for 4.
    EXPECT_EQ(before - link.queue.unsentBytes(), s.taken ? 10 * (s.number - 1) : 0) << s.why;
  }
  // Only number 2 is left behind the first.
  EXPECT_EQ(link.drain(), first + "aaaaaaaaaa");
  std::lock_guard<std::mutex> lock(link.mutex);
  EXPECT_FALSE(link.queue.withdraw(2)) << "written";
}

struct BoundCase {
  const char* name;
  bool peerGone;
  std::vector<std::size_t> sizes;
  std::vector<Posted> posted;
  std::size_t unsent;
};

// With bound 100 and a filled socket, every accepted byte stays unsent. A message is refused only
// when the queue already holds bytes and it would pass 100: 60 + 41 = 101 is refused, while the 40
// after it fits.
const BoundCase kBoundCases[] = {
    {"an empty queue takes one beyond the bound", false, {150, 1}, {Posted::queued, Posted::full}, 150},
    {"up to the bound exactly", false, {60, 40, 1}, {Posted::queued, Posted::queued, Posted::full}, 100},
    {"a refused one keeps nothing", false, {60, 41, 40}, {Posted::queued, Posted::full, Posted::queued}, 100},
    {"the peer is gone", true, {10, 10}, {Posted::notConnected, Posted::notConnected}, 0},
};

void PrintTo(const BoundCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class SendQueueBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(SendQueueBound, RefusesWholeMessagesBeyondItAndKeepsNothingOfABrokenSocket) {
  const BoundCase& c = GetParam();
  Link link(100);
  link.fill();
  // With the peer closed the send fails and nothing is queued.
  if (c.peerGone) link.closePeer();
  for (std::size_t i = 0; i < c.sizes.size(); ++i) {
    EXPECT_EQ(link.post(message(i, c.sizes[i])), c.posted[i]) << c.name << " #" << i;
  }
  EXPECT_EQ(link.unsent(), c.unsent) << c.name;
}

INSTANTIATE_TEST_SUITE_P(SendQueue, SendQueueBound, ::testing::ValuesIn(kBoundCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

struct WaiterCase {
  const char* name;
  void (*meanwhile)(Link&);
  std::error_code expected;
};

const WaiterCase kWaiterCases[] = {
    {"the bytes left", [](Link& link) { link.drain(); }, {}},
    {"the connection was lost",
     [](Link& link) {
       std::lock_guard<std::mutex> lock(link.mutex);
       link.up = false;
       link.queue.close();
     },
     asio::error::not_connected},
    {"a new connection replaced it",
     [](Link& link) {
       // Close then open gives a new connection, so a waiter holding the old connection's number
       // is told not_connected.
       std::lock_guard<std::mutex> lock(link.mutex);
       link.queue.close();
       link.queue.open();
     },
     asio::error::not_connected},
    {"nothing happened", nullptr, asio::error::timed_out},
};

void PrintTo(const WaiterCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class SendQueueWaiter : public ::testing::TestWithParam<WaiterCase> {};

TEST_P(SendQueueWaiter, WakesWhenItsBytesLeftOrTheConnectionEnded) {
  const WaiterCase& c = GetParam();
  Link link;
  link.fill();
  std::uint64_t number = 0;
  std::uint64_t connection = 0;
  ASSERT_EQ(link.post("waits", &number), Posted::queued);
  {
    std::lock_guard<std::mutex> lock(link.mutex);
    // The connection the message was posted on, read under the lock.
    connection = link.queue.connection();
  }
  std::thread other([&] {
    std::this_thread::sleep_for(20ms);
    if (c.meanwhile != nullptr) c.meanwhile(link);
  });
  // A long deadline where an event comes, so waking before it shows the event woke the waiter; 200
  // ms where none comes and timed_out is expected.
  const auto deadline = std::chrono::steady_clock::now() + (c.meanwhile != nullptr ? 10s : 200ms);
  std::unique_lock<std::mutex> lock(link.mutex);
  // The other thread takes the same mutex, so waitWritten must release it while waiting.
  EXPECT_EQ(link.queue.waitWritten(lock, number, connection, deadline), c.expected) << c.name;
  if (c.meanwhile != nullptr) {
    EXPECT_LT(std::chrono::steady_clock::now(), deadline) << c.name << ": never woken";
  }
  // Released before joining, since the other thread may still need the mutex.
  lock.unlock();
  other.join();
}

INSTANTIATE_TEST_SUITE_P(SendQueue, SendQueueWaiter, ::testing::ValuesIn(kWaiterCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace
