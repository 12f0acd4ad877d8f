/*
 * Tests TcpClient against the simulator fixture, and once against a bare asio acceptor: framing of
 * '\r'-ended messages up to 1 MiB, whole and ordered messages from concurrent senders,
 * reconnection after drops, the thread that reports each connection and its keep-alive options,
 * stopping from inside handlers, refused starts, throwing handlers and the blocking sendAll. Probe
 * installs all three handlers and records what they see under one mutex, with a condition variable
 * that the tests wait on. Each TcpClientTest relies on the simulator's command() and files() views
 * to see what arrived.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <asio/error.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "network/tcp/tcp_client.h"
#include "support/loopback.h"
#include "support/process_stats.h"
#include "support/sim_fixture.h"

using velmora::internal::TcpClient;
using velmora::internal::TcpClientOptions;
using namespace std::chrono_literals;

namespace {

// Counts a message as sent only when send reports it queued; any other Posted value is treated as
// refused.
bool sent(TcpClient& client, std::string_view message) { return client.send(message) == TcpClient::Posted::queued; }

// Records what a client's handlers saw, in order: "connect", "connect-failed", "disconnect".
class Probe {
 public:
  // The handlers capture this, so the Probe must stay alive for as long as the client can still
  // call them.
  explicit Probe(TcpClient& client) {
    // A non-empty error code on connect means the attempt failed; an empty one means a connection
    // was made.
    client.setHandlers([this](const std::error_code& ec) { event(ec ? "connect-failed" : "connect"); },
                       [this](std::string_view m) {
                         std::lock_guard<std::mutex> lock(mutex_);
                         messages_.emplace_back(m);
                         changed_.notify_all();
                         // onMessage runs with mutex_ still held, so it must not call messages(),
                         // events() or lastDisconnect(), because std::mutex is not recursive.
                         if (onMessage) onMessage(m);
                       },
                       [this](const std::error_code& ec) {
                         {
                           std::lock_guard<std::mutex> lock(mutex_);
                           // The scope closes before event() takes the same mutex again.
                           lastDisconnect_ = ec;
                         }
                         event("disconnect");
                       });
  }

  std::function<void(std::string_view)> onMessage;

  std::vector<std::string> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
  }
  std::error_code lastDisconnect() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastDisconnect_;
  }
  // Counts all events so far, not new ones; it returns false if fewer than n have arrived within
  // timeout, and the predicate absorbs spurious wake-ups.
  bool waitEvents(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return events_.size() >= n; });
  }
  bool waitMessages(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
  }

 private:
  void event(const char* what) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.emplace_back(what);
    changed_.notify_all();
  }

  // Mutable so that the const readers and waiters can lock it.
  mutable std::mutex mutex_;
  // Shared by events and messages: each notify_all wakes both kinds of waiter, and each waiter
  // rechecks its own predicate.
  mutable std::condition_variable changed_;
  std::vector<std::string> events_;
  std::vector<std::string> messages_;
  std::error_code lastDisconnect_;
};

using TcpClientTest = SimTest;

// This process's TCP socket whose peer is `port` (the client's side), or -1.
int clientSocketTo(std::uint16_t port) {
  // Tries every descriptor below 4096; getpeername fails on non-sockets and unconnected sockets,
  // and non-IPv4 peers are skipped, so the first IPv4 socket whose remote port is `port` is
  // returned.
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) continue;
    if (ntohs(peer.sin_port) == port) return fd;
  }
  return -1;
}

// Probed when idle, and bounded by the liveness bound when busy (bytes unacknowledged).
bool keptAlive(int fd) {
  // True only when the descriptor is valid, SO_KEEPALIVE reads 1 and TCP_USER_TIMEOUT (in
  // milliseconds) equals the default liveness; a liveness of 5 s, for example, needs a reading of
  // 5000.
  int on = 0;
  socklen_t length = sizeof on;
  unsigned userTimeout = 0;
  socklen_t timeoutLength = sizeof userTimeout;
  return fd >= 0 && ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &length) == 0 && on == 1 &&
         ::getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &timeoutLength) == 0 &&
         std::chrono::milliseconds(userTimeout) == TcpClientOptions().liveness;
}

}  // namespace

// Every message keeps its '\r'. The first one arrives one byte at a time, so it has to be rebuilt
// across many reads, and the next two share one write, so they have to be split.
TEST_F(TcpClientTest, DeliversSplitJoinedAndCapSizedMessagesAndDropsAnOversizedOne) {
  TcpClient client;
  Probe probe(client);
  ASSERT_FALSE(client.start(address(), 6666));
  ASSERT_TRUE(command().waitForOpenConnections(1, 10s));

  const std::string first = "{\"id\":1,\"n\":{\"t\":1}}\r";
  for (char c : first) {
    command().broadcastRaw(std::string(1, c));
    std::this_thread::sleep_for(200us);
  }
  command().broadcastRaw("{\"a\":2,\"id\":2}\r{\"a\":3,\"id\":3}\r");
  // 1048575 'x' plus '\r' is 1048576 bytes: the largest message that is still delivered.
  const std::string atCap = std::string(1024 * 1024 - 1, 'x') + "\r";
  command().broadcastRaw(atCap);
  ASSERT_TRUE(probe.waitMessages(4, 10s));
  auto messages = probe.messages();
  EXPECT_EQ(messages[0], first);
  EXPECT_EQ(messages[1], "{\"a\":2,\"id\":2}\r");
  EXPECT_EQ(messages[2], "{\"a\":3,\"id\":3}\r");
  EXPECT_EQ(messages[3], atCap);

  // One byte more and the stream cannot be trusted: the link drops, then comes back by itself.
  command().broadcastRaw(std::string(1024 * 1024, 'y') + "\r");
  // A payload of 1048576 bytes before its '\r' is over the cap: the client disconnects with
  // message_size and reconnects by itself, giving three events, and no fifth message arrives.
  ASSERT_TRUE(probe.waitEvents(3, 15s));
  EXPECT_THAT(probe.events(), ::testing::ElementsAre("connect", "disconnect", "connect"));
  EXPECT_EQ(probe.lastDisconnect(), asio::error::message_size);
  EXPECT_EQ(probe.messages().size(), 4u);
  client.stop();
}

// 8 threads each send 200 messages, with key "t<s>" carrying the counter i, all at once.
// Interleaved bytes would break a record's form, and reordering would break the per-key count.
TEST_F(TcpClientTest, ConcurrentSendersNeverInterleaveAndKeepTheirOrder) {
  TcpClient client;
  Probe probe(client);
  ASSERT_FALSE(client.start(address(), 6666));
  constexpr int kSenders = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> senders;
  std::atomic<int> refused{0};
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kEach; ++i) {
        // Every tenth message is large, so writes are cut short and the queue is exercised.
        const std::string pad = i % 10 == 0 ? std::string(64 * 1024, 'p') : std::string();
        // The id is unique across senders; for example s=3, i=5 gives 3*200+5=605.
        const std::string message = "{\"c\":{\"t" + std::to_string(s) + "\":" + std::to_string(i) +
                                    "},\"id\":" + std::to_string(s * kEach + i) + ",\"pad\":\"" + pad + "\"}\r";
        if (!sent(client, message)) ++refused;
      }
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(refused, 0);
  // Waits for all 1600 records before checking any of them.
  ASSERT_TRUE(command().log().waitForSize(kSenders * kEach, 30s));
  std::map<std::string, int> next;
  for (const auto& r : command().log().all()) {
    ASSERT_EQ(r.form, velmora_sim::Form::command) << "interleaved bytes: " << r.raw.substr(0, 80);
    // next[key] starts at 0 by default, so each key's payloads must run 0, 1, 2 and so on, with no
    // gap or swap.
    EXPECT_EQ(r.payload.asInt(), next[r.key]++) << r.key;
  }
  // Every key ending at 200 shows that no message was lost.
  for (int s = 0; s < kSenders; ++s) EXPECT_EQ(next["t" + std::to_string(s)], kEach);
  client.stop();
}

// A 10 ms reconnect delay lets 20 drops happen quickly; the senders ignore refusals and keep
// writing, so drops land in the middle of queued or half-written messages.
TEST_F(TcpClientTest, SendersRacingALostLinkNeverCarryBytesIntoTheNextConnection) {
  TcpClientOptions options;
  options.reconnectDelay = 10ms;
  TcpClient client(options);
  Probe probe(client);
  ASSERT_FALSE(client.start(address(), 6666));
  std::atomic<bool> stop{false};
  std::vector<std::thread> senders;
  for (int s = 0; s < 6; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; !stop; ++i) {
        // Every seventh message carries 32 KiB, large enough to leave a write unfinished when the
        // link drops.
        const std::string pad(i % 7 == 0 ? 32 * 1024 : 16, 'p');
        sent(client,
             "{\"c\":{\"t" + std::to_string(s) + "\":" + std::to_string(i) + "},\"id\":1,\"pad\":\"" + pad + "\"}\r");
        // Yields while disconnected instead of spinning on refused sends.
        if (!client.isConnected()) std::this_thread::yield();
      }
    });
  }
  for (int drop = 0; drop < 20; ++drop) {
    // Each drop waits until exactly one connection is open, then leaves 5 ms for bytes to flow, so
    // every drop cuts a live connection.
    ASSERT_TRUE(waitUntil([&] { return command().openConnections() == 1; }, 10s)) << drop;
    std::this_thread::sleep_for(5ms);
    command().dropConnections();
  }
  stop = true;
  for (auto& t : senders) t.join();
  client.stop();
  // A connection starts with a whole message: no tail of one sent on an earlier connection.
  for (const auto& r : command().log().all()) {
    ASSERT_EQ(r.form, velmora_sim::Form::command) << "connection " << r.connection << ": " << r.raw.substr(0, 60);
  }
}

// About a second: the default delay is one, and the reconnection waits it out; how soon after
// the delay it comes is a latency, which a busy machine stretches.
TEST_F(TcpClientTest, ReconnectsAboutOneSecondAfterTheControllerDropsTheLink) {
  // The 900 ms lower bound below depends on this 1 s default.
  EXPECT_EQ(TcpClientOptions().reconnectDelay, 1s);
  TcpClient client;
  Probe probe(client);
  ASSERT_FALSE(client.start(address(), 6666));
  ASSERT_TRUE(command().waitForOpenConnections(1, 10s));
  const auto dropped = std::chrono::steady_clock::now();
  command().dropConnections();
  // Two events means the disconnect has been seen, so the next send falls in the gap before
  // reconnection.
  ASSERT_TRUE(probe.waitEvents(2, 10s));
  EXPECT_FALSE(sent(client, "{\"x\":1,\"id\":1}\r")) << "no connection, no send";
  ASSERT_TRUE(probe.waitEvents(3, 15s));
  const auto elapsed = std::chrono::steady_clock::now() - dropped;
  EXPECT_GE(elapsed, 900ms);
  EXPECT_LE(elapsed, 11s);
  EXPECT_THAT(probe.events(), ::testing::ElementsAre("connect", "disconnect", "connect"));
  // Two accepts: the first connection and the single reconnection.
  EXPECT_TRUE(waitUntil([&] { return command().acceptCount() == 2; }, 10s));
  EXPECT_TRUE(sent(client, "{\"c\":{\"k\":1},\"id\":1}\r"));
  EXPECT_TRUE(command().log().waitFor("k", 10s));
  client.stop();
}

// Records the thread ids of successful connects only. The first connect is made by the thread that
// calls start; later ones are made elsewhere.
TEST_F(TcpClientTest, EachConnectionIsReportedByTheThreadThatMadeItAndKeptAlive) {
  TcpClient client;
  std::mutex mutex;
  std::vector<std::thread::id> reported;
  const auto count = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return reported.size();
  };
  client.setHandlers(
      [&](const std::error_code& ec) {
        std::lock_guard<std::mutex> lock(mutex);
        if (!ec) reported.push_back(std::this_thread::get_id());
      },
      [](std::string_view) {}, [](const std::error_code&) {});
  ASSERT_FALSE(client.start(address(), 6666));
  // The starter makes the first connection: reported, on its own thread, before start returns.
  ASSERT_EQ(count(), 1u);
  EXPECT_EQ(reported[0], std::this_thread::get_id());
  // The keep-alive options may be set after start returns, so they are polled instead of read
  // once.
  EXPECT_TRUE(waitUntil([&] { return keptAlive(clientSocketTo(6666)); }, 10s)) << "left to the I/O thread";

  ASSERT_TRUE(command().waitForOpenConnections(1, 10s));
  command().dropConnections();
  // The second report comes from the reconnection that follows the drop.
  ASSERT_TRUE(waitUntil([&] { return count() == 2; }, 15s));
  EXPECT_NE(reported[1], std::this_thread::get_id()) << "a reconnection is the I/O thread's";
  EXPECT_TRUE(waitUntil([&] { return keptAlive(clientSocketTo(6666)); }, 10s));
  client.stop();
}

TEST_F(TcpClientTest, StopFromInsideHandlersEndsTheLinkWithoutDeadlock) {
  // The simulator takes connections from its backlog in its own time, and a closed one counts
  // as open until it sees the close: each step waits until every connection made so far was
  // accepted, so no round counts (or sends to) a connection of the step before.
  int connections = command().acceptCount();
  // Waits until the simulator has accepted as many connections as this test has made.
  const auto acceptedAll = [&] { return waitUntil([&] { return command().acceptCount() == connections; }, 10s); };
  // Stops from inside the connect handler in the first round and from inside the receive handler
  // in the second.
  for (const char* where : {"connect", "receive"}) {
    TcpClient client;
    // Atomic because the handlers read it on the client's threads while this thread changes it.
    std::atomic<bool> stopInConnect{std::string(where) == "connect"};
    client.setHandlers(
        [&](const std::error_code& ec) {
          // Stops only after a successful connect, and only in the "connect" round.
          if (!ec && stopInConnect) client.stop();
        },
        [&](std::string_view) { client.stop(); }, [&](const std::error_code&) {});
    // Its result is not checked, since the handler may already have stopped the client.
    client.start(address(), 6666);
    ++connections;
    ASSERT_TRUE(acceptedAll()) << where;
    // The receive round needs incoming messages to set off the stop.
    if (!stopInConnect) {
      ASSERT_TRUE(command().waitForOpenConnections(1, 10s));
      command().broadcastRaw("{\"a\":1,\"id\":1}\r{\"a\":2,\"id\":2}\r");
    }
    EXPECT_TRUE(waitUntil([&] { return !client.isConnected(); }, 10s)) << where;
    EXPECT_TRUE(command().waitForOpenConnections(0, 10s)) << where;
    client.stop();  // joins the thread that stopped itself
    // Cleared so that the restart below does not stop itself in its connect handler.
    stopInConnect = false;
    // Shows that the client can start again after stopping from inside its own handler.
    EXPECT_FALSE(client.start(address(), 6666)) << "restartable after " << where;
    ++connections;
    ASSERT_TRUE(acceptedAll()) << where;
    client.stop();
    ASSERT_TRUE(command().waitForOpenConnections(0, 10s));  // the next round counts from zero
  }
}

// Stopping a client that was never started, twice, must simply return.
TEST_F(TcpClientTest, StopIsIdempotentAndSafeBeforeStart) {
  TcpClient never;
  never.stop();
  never.stop();

  // A short delay: any reconnection would come long before the look below.
  TcpClientOptions options;
  // 50 ms, so any unwanted reconnection would show long before the 1200 ms look.
  options.reconnectDelay = 50ms;
  TcpClient client(options);
  Probe probe(client);
  ASSERT_FALSE(client.start(address(), 6666));
  client.stop();
  client.stop();
  // Stop reports one disconnect, and the second stop adds nothing.
  EXPECT_THAT(probe.events(), ::testing::ElementsAre("connect", "disconnect"));
  EXPECT_FALSE(client.isConnected());
  EXPECT_FALSE(sent(client, "x\r"));
  std::this_thread::sleep_for(1200ms);  // no reconnection after a deliberate stop
  // Only the first connection was ever accepted.
  EXPECT_EQ(command().acceptCount(), 1);
}

// The simulator refuses connections. A 30 s connect timeout makes the 10 s bound show that the
// failure came from the refusal, not from a timeout.
TEST_F(TcpClientTest, RefusedOrEmptyAddressFailsPromptlyAndNeverRetries) {
  command().refuse(true);
  // Promptly: long before a retry (or a connection time-out) could end it. A short delay makes
  // any retry after the start come long before the look below.
  TcpClientOptions options;
  options.reconnectDelay = 50ms;
  options.connectTimeout = 30s;
  TcpClient client(options);
  Probe probe(client);
  const auto began = std::chrono::steady_clock::now();
  // A true result is an error: start reports the refusal.
  EXPECT_TRUE(client.start(address(), 6666));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  // An empty address fails too, and the single event expected below shows that it calls no
  // handler.
  EXPECT_TRUE(client.start("", 6666));
  EXPECT_FALSE(client.isConnected());
  command().refuse(false);
  // Refusal has been lifted, so any retry in this 1.2 s (at a 50 ms delay) would be accepted and
  // counted.
  std::this_thread::sleep_for(1200ms);
  EXPECT_EQ(command().acceptCount(), 0);
  EXPECT_THAT(probe.events(), ::testing::ElementsAre("connect-failed"));
}

// These handlers replace the Probe's, so the Probe records nothing in this test.
TEST_F(TcpClientTest, AThrowingHandlerDoesNotEndTheIoThread) {
  TcpClient client;
  Probe probe(client);
  std::atomic<int> calls{0};
  // The connect handler throws on every connection.
  client.setHandlers([](const std::error_code&) { throw std::runtime_error("connect"); },
                     [&](std::string_view) {
                       // Only the first message throws.
                       if (++calls == 1) throw std::runtime_error("receive");
                     },
                     [](const std::error_code&) {});
  ASSERT_FALSE(client.start(address(), 6666));
  ASSERT_TRUE(command().waitForOpenConnections(1, 10s));
  command().broadcastRaw("{\"a\":1,\"id\":1}\r");
  command().broadcastRaw("{\"a\":2,\"id\":2}\r");
  // A second call shows that the receiving thread survived the first throw.
  EXPECT_TRUE(waitUntil([&] { return calls == 2; }, 10s));
  EXPECT_TRUE(client.isConnected());
  client.stop();
}

TEST_F(TcpClientTest, SendAllReturnsOnceTheBytesHaveLeft) {
  // 8 MiB is sent in 10240-byte slices; 8388608/10240 leaves a final slice of 2048 bytes, which
  // substr clips.
  std::string data(8 << 20, '\0');
  // A pattern that shifts every 4096 bytes, so a misplaced or repeated slice would change the
  // file's bytes.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + (i >> 12));
  // Tells the sink on port 7777 how many bytes make one file.
  files().expect(data.size());
  TcpClient client;
  ASSERT_FALSE(client.start(address(), 7777));
  for (std::size_t offset = 0; offset < data.size(); offset += 10240) {
    // An empty error code means the slice has left the client within 30 s.
    ASSERT_FALSE(client.sendAll(std::string_view(data).substr(offset, 10240), 30s)) << offset;
  }
  const auto file = files().waitForFile(1, 30s);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->bytes == data);
  EXPECT_TRUE(sent(client, "and the plain send still works"));
  client.stop();
  // After stop, sendAll reports not_connected instead of waiting.
  EXPECT_EQ(client.sendAll("x", 1s), asio::error::not_connected);
}

TEST(TcpClientSendAll, TimesOutAgainstAPeerThatDoesNotReadAndWakesWhenTheLinkDrops) {
  asio::io_context io;
  // Port 0 asks for an ephemeral port on the loopback address.
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address(testLoopbackAddress()), 0));
  velmora::internal::TcpClientOptions options;
  // Without reconnection, the drop below stays final.
  options.autoReconnect = false;
  TcpClient client(options);
  ASSERT_FALSE(client.start(acceptor.local_endpoint().address().to_string(), acceptor.local_endpoint().port()));
  // The accepted peer never reads, so the client's send path fills and stays full.
  asio::ip::tcp::socket peer = acceptor.accept();

  const std::string chunk(1 << 20, 'c');
  std::error_code ec;
  // Up to 256 MiB is tried, stopping at the first 200 ms sendAll that fails, which must be a
  // timeout.
  for (int i = 0; i < 256 && !ec; ++i) ec = client.sendAll(chunk, 200ms);
  EXPECT_EQ(ec, asio::error::timed_out) << "the peer's buffers are full";

  // Closed once the sender sleeps in its call: the call wakes for the drop, long before its wait.
  const pid_t sender = currentThreadId();
  // Closes the peer only once the sender sleeps, so the close has to wake a wait that is already
  // in progress.
  std::thread closer([&] {
    waitUntil([&] { return threadSleeps(sender); }, 10s);
    std::error_code ignored;
    peer.close(ignored);
  });
  const auto began = std::chrono::steady_clock::now();
  // The 60 s wait ends early with not_connected, once the drop has been seen.
  EXPECT_EQ(client.sendAll(chunk, 60s), asio::error::not_connected);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 20s);
  closer.join();
  client.stop();
}
