// A request reads its own reply off the socket when nobody else reads; whatever else it reads
// still goes to the link's I/O thread, in order, and the reply-before-a-drop rule holds.

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <velmora/error.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/case_name.h"
#include "network/xservice/link_fixture.h"
#include "support/loopback.h"
#include "support/process_stats.h"
#include "support/xservice_probe.h"

using velmora::internal::makeErrorCode;
using velmora::internal::ReplyWaiters;
using velmora::internal::XService;
using velmora::internal::XServiceProbe;
using velmora_sim::Behaviour;
using velmora_sim::Exchange;
using namespace std::chrono_literals;

namespace {

// The threads callbacks ran on, and how many ran.
struct Seen {
  std::mutex mutex;
  std::set<std::thread::id> threads;
  int notifications = 0;
  int motions = 0;
  std::atomic<int> replies{0};
  void on(int& counter) {
    std::lock_guard<std::mutex> lock(mutex);
    threads.insert(std::this_thread::get_id());
    ++counter;
  }
};

using XServiceReadingTest = LinkTest;

// Accepts connections on a free port and answers each one's first request with its reply and,
// in the same write, the end of the connection.
class ReplyThenClose {
 public:
  explicit ReplyThenClose(const std::string& address) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &at.sin_addr);
    socklen_t length = sizeof at;
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&at), &length);
    port_ = ntohs(at.sin_port);
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        std::string request;
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\r') request.push_back(c);
        const auto at = request.find("\"id\":");
        const std::string id = request.substr(at + 5, request.find_first_not_of("0123456789", at + 5) - at - 5);
        const std::string reply = "{\"c\":{\"k\":7},\"id\":" + id + "}\r";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~ReplyThenClose() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

}  // namespace

TEST_F(XServiceReadingTest, CallbacksStayOnTheIoThreadAndRunBeforeALaterReplyReturns) {
  auto seen = std::make_shared<Seen>();
  link.setNotificationCallback([seen](const Json::Value&) { seen->on(seen->notifications); });
  link.setMotionCallback([seen](const Json::Value&) { seen->on(seen->motions); });
  // Each request is preceded on the wire by a notification and a motion message.
  command().handle("ordered", [](Exchange& x) {
    Json::Value notification;
    notification["id"] = 1;
    notification["n"]["safety.event.collision"]["x"] = 1;
    x.connection()->send(notification);
    Json::Value motion;
    motion["id"] = "m";
    motion["c"]["move.l"] = 0;
    x.connection()->send(motion);
    x.reply(1);
  });
  command().log().setEnabled(false);
  constexpr int kRounds = 300;
  for (int i = 1; i <= kRounds; ++i) {
    Json::Value result;
    std::error_code ec;
    link.sendCommand("ordered", Json::Value(), result, ec, 2s);
    ASSERT_FALSE(ec) << i;
    {
      std::lock_guard<std::mutex> lock(seen->mutex);
      ASSERT_EQ(seen->notifications, i) << "the notification before the reply was handled first";
      ASSERT_EQ(seen->motions, i);
    }
    link.sendCommandAsync(
        "async", Json::Value(),
        [seen](const Json::Value&) {
          std::lock_guard<std::mutex> lock(seen->mutex);
          seen->threads.insert(std::this_thread::get_id());
          ++seen->replies;
        },
        ec);
    ASSERT_FALSE(ec);
  }
  ASSERT_TRUE(waitUntil([&] { return seen->replies == kRounds; }, 2s));
  std::lock_guard<std::mutex> lock(seen->mutex);
  EXPECT_EQ(seen->threads.size(), 1u) << "every callback on the one I/O thread";
  EXPECT_EQ(seen->threads.count(std::this_thread::get_id()), 0u) << "never on the requesting thread";
}

TEST(XServiceReplyThenClose, AReplyFollowedAtOnceByTheEndOfTheLinkIsStillTheAnswer) {
  const std::string address = testLoopbackAddress();
  ReplyThenClose server(address);
  XService link;
  for (int i = 0; i < 20; ++i) {
    link.connect(address, server.port());
    std::error_code ec;
    link.start(ec);
    ASSERT_FALSE(ec) << i;
    Json::Value result;
    link.sendCommand("k", Json::Value(), result, ec, 2s);
    EXPECT_EQ(ec, makeErrorCode(0)) << i;
    EXPECT_EQ(result.asInt(), 7) << i;
    link.stop();
  }
}

namespace {

struct LoneCase {
  const char* what;
  Behaviour behaviour;
  int code;        // of the get
  int takenThere;  // settled where it was read: 1, 0, or -1 when either may happen
};

// Each reply's text as the controller sends it; ID stands for the request's id.
const auto text = [](std::string body) {
  return Behaviour::handle([body](velmora_sim::Exchange& x) {
    std::string bytes = body;
    const auto at = bytes.find("ID");
    if (at != std::string::npos) bytes.replace(at, 2, std::to_string(x.request().id.asUInt64()));
    x.connection()->sendRaw(bytes + "\r");
    x.silent();
  });
};

const Json::Value notification = [] {
  Json::Value message;
  message["id"] = 1;
  message["n"]["safety.event.collision"]["x"] = 1;
  return message;
}();

const LoneCase kLoneCases[] = {
    {"a plain reply", Behaviour::reply(5), 0, 1},
    {"a stray reply first",
     text(R"({"g":{"k":4},"id":1})"
          "\r"
          R"({"g":{"k":5},"id":ID})"),
     0, 1},
    {"the key missing", text(R"({"g":{"other":1},"id":ID})"), 257, 0},
    {"the key twice", text(R"({"g":{"k":4,"k":5},"id":ID})"), 0, 0},
    {"an escaped name", text(R"({"g":{"\u006b":5},"id":ID})"), 0, 0},
    {"a notification first", Behaviour::handle([](velmora_sim::Exchange& x) {
       x.connection()->send(notification);
       x.reply(5);
     }),
     0, -1},  // left to the I/O thread: the reply follows it there unless it comes apart
};

void PrintTo(const LoneCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class XServiceLoneRequest : public XServiceReadingTest, public ::testing::WithParamInterface<LoneCase> {};

// A request waiting alone builds the value it asks for where it reads its reply, in one pass;
// whatever is not its plain reply goes the usual way, with the same outcome.
TEST_P(XServiceLoneRequest, TakesItsPlainReplyWhereItReadsIt) {
  using velmora_sim::Form;
  const LoneCase& c = GetParam();
  ReplyWaiters& waiters = XServiceProbe::waiters(link);
  Recorder notes;
  link.setNotificationCallback(std::ref(notes));
  // The stray reply carries id 1, the id of the link's first request: one request goes first,
  // so the one under test never has it.
  Json::Value state;
  std::error_code first;
  link.getValue("sys.state", state, first);
  ASSERT_FALSE(first);
  command().script(Form::get, "k", c.behaviour.times(1));
  const auto before = waiters.ownReplies();
  Json::Value value;
  std::error_code ec;
  link.getValue("k", value, ec);
  EXPECT_EQ(ec, makeErrorCode(c.code)) << c.what;
  if (!ec) {
    EXPECT_EQ(value, Json::Value(5)) << c.what;
  }
  if (c.takenThere >= 0) {
    EXPECT_EQ(waiters.ownReplies() - before, static_cast<unsigned>(c.takenThere)) << c.what;
  }
  if (std::string(c.what) == "a notification first") {
    EXPECT_TRUE(notes.waitFor(1));
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, XServiceLoneRequest, ::testing::ValuesIn(kLoneCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

}  // namespace

// After a pause the I/O thread reads the socket again; the next caller to take the reading
// parks it at once, or every reply that caller reads would wake that thread in vain.
TEST_F(XServiceReadingTest, ACallerTakingTheReadingParksTheIoThreadsInterest) {
  const auto& client = XServiceProbe::client(link);
  Json::Value value;
  std::error_code ec;
  // The ticker gives the interest back half a tick after the last request began: only a round
  // that took less, from the request to the look, shows what the request left. A busy machine
  // holds some rounds up longer; those prove nothing and are run again.
  constexpr auto kQuick = 400us;
  constexpr int kRounds = 20;
  int quick = 0;
  int parked = 0;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (quick < kRounds && std::chrono::steady_clock::now() < until) {
    // A few ticks without requests: the I/O thread takes the reading up again.
    ASSERT_TRUE(waitUntil([&] { return !client.readParked(); }, 10s)) << quick;
    const auto began = std::chrono::steady_clock::now();
    link.getValue("sys.state", value, ec);
    const bool parkedNow = client.readParked();
    ASSERT_FALSE(ec);
    if (std::chrono::steady_clock::now() - began >= kQuick) continue;
    ++quick;
    if (parkedNow) ++parked;
  }
  ASSERT_EQ(quick, kRounds) << "no machine holds every round up for a minute";
  EXPECT_EQ(parked, kRounds);
}

// While a caller keeps requesting, each request puts the I/O thread's look at the parked socket
// off: that thread sleeps the whole while instead of waking every tick.
TEST_F(XServiceReadingTest, WhileACallerKeepsRequestingTheIoThreadSleeps) {
  std::atomic<long> ioThread{0};
  link.setNotificationCallback([&](const Json::Value&) { ioThread = static_cast<long>(::syscall(SYS_gettid)); });
  Json::Value topics;
  topics["safety.event.collision"]["x"] = 1;
  ASSERT_EQ(command().notify(topics), 1);
  ASSERT_TRUE(waitUntil([&] { return ioThread != 0; }, 2s));
  const auto sleeps = [&] {
    std::ifstream status("/proc/self/task/" + std::to_string(ioThread.load()) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    }
    return -1L;
  };
  command().log().setEnabled(false);
  Json::Value value;
  std::error_code ec;
  link.getValue("sys.state", value, ec);
  ASSERT_FALSE(ec);
  const long before = sleeps();
  ASSERT_GE(before, 0);
  // Where the machine holds this thread up between two requests for long enough, the tick may
  // come meanwhile: each such stretch allows a wake-up for every tick it lasts.
  long allowed = 5;
  auto last = std::chrono::steady_clock::now();
  const auto end = last + 100ms;
  while (last < end) {
    link.getValue("sys.state", value, ec);
    ASSERT_FALSE(ec);
    const auto now = std::chrono::steady_clock::now();
    if (now - last > 400us)
      allowed += 2 * (1 + std::chrono::duration_cast<std::chrono::milliseconds>(now - last).count());
    last = now;
  }
  // A tick each millisecond would be a hundred, a wake-up for each reply far more.
  EXPECT_LE(sleeps() - before, allowed);
}

// Several callers requesting at once pass the reading from one to the next, and the I/O
// thread's interest stays parked the while: a reader whose reply is in while the others' are in
// too leaves the reading free for the next request rather than arming that interest again.
TEST_F(XServiceReadingTest, SeveralCallersRequestingAtOnceKeepTheIoThreadsInterestParked) {
  command().log().setEnabled(false);
  const auto& client = XServiceProbe::client(link);
  Json::Value value;
  std::error_code ec;
  link.getValue("sys.state", value, ec);
  ASSERT_FALSE(ec);
  std::atomic<bool> stop{false};
  std::atomic<long> requests{0};
  std::atomic<long> failures{0};
  // Each caller's requests, from the call to its return: where none of them was under way for
  // long enough, the ticker may rightly have armed the interest again.
  using Span = std::pair<std::chrono::steady_clock::time_point, std::chrono::steady_clock::time_point>;
  std::vector<std::vector<Span>> spans(4);
  const auto parks = client.readParks();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> callers(4);
  for (std::size_t c = 0; c < callers.size(); ++c) {
    callers[c] = std::thread([&, c] {
      spans[c].reserve(1 << 16);
      while (!stop) {
        Json::Value reply;
        std::error_code failed;
        const auto began = std::chrono::steady_clock::now();
        link.getValue("sys.state", reply, failed);
        spans[c].emplace_back(began, std::chrono::steady_clock::now());
        ++(failed ? failures : requests);
      }
    });
  }
  // A while, and enough requests however slowly a busy machine lets them go.
  const auto least = start + 200ms;
  waitUntil([&] { return std::chrono::steady_clock::now() >= least && requests > 100; }, 30s);
  stop = true;
  for (auto& caller : callers) caller.join();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(failures, 0);
  ASSERT_GT(requests, 100);
  std::vector<Span> all;
  for (const auto& own : spans) all.insert(all.end(), own.begin(), own.end());
  std::sort(all.begin(), all.end());
  // Stretches with no request under way long enough for the ticker to see none begin (half a
  // tick, less the eighth of one by which the link notes a request late).
  std::uint64_t idle = 0;
  auto covered = all.front().second;
  for (const auto& [began, ended] : all) {
    if (began - covered > 250us) ++idle;
    covered = std::max(covered, ended);
  }
  // Only the I/O thread's tick arms the interest again, when the machine holds every caller up
  // for a moment; arming it whenever a reader found nobody left waiting would be once or more a
  // millisecond.
  EXPECT_LE(client.readParks() - parks, static_cast<std::uint64_t>(took.count()) / 10 + 2 + idle)
      << "in " << requests << " requests, " << idle << " idle stretches";
}

// A request whose reply is in calls a request still waiting to read on, so the later reply
// goes from the socket to its own waiter rather than through the I/O thread.
TEST_F(XServiceReadingTest, ARequestDoneReadingCallsAWaitingOneToReadOn) {
  command().script("slow", velmora_sim::Behaviour::reply(1).after(150ms));
  ReplyWaiters& waiters = XServiceProbe::waiters(link);
  const auto& client = XServiceProbe::client(link);
  const auto deadline = [] { return std::chrono::steady_clock::now() + 2s; };
  // A machine that holds the called request back past the I/O thread's tick lets that thread
  // read in its place now and then: most rounds, not every one, show the call.
  int readByItself = 0;
  for (std::uint64_t round = 0; round < 4; ++round) {
    const std::uint64_t first = 5000 + 2 * round;
    const std::uint64_t second = first + 1;
    ReplyWaiters::Ticket own(waiters, first);
    const auto claims = client.callerReads();
    own.readFromNow();
    ASSERT_EQ(client.callerReads(), claims + 1) << round;
    std::error_code otherCode;
    Json::Value otherReply;
    std::thread other([&] {
      ReplyWaiters::Ticket ticket(waiters, second);
      XServiceProbe::send(link, "{\"c\":{\"slow\":null},\"id\":" + std::to_string(second) + "}\r");
      otherCode = ticket.wait(otherReply, deadline());
    });
    // The other request finds the reading taken and goes to sleep.
    ASSERT_TRUE(waitUntil([&] { return waiters.size() == 2; }, 2s));
    std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(XServiceProbe::send(link, "{\"c\":{\"fast\":null},\"id\":" + std::to_string(first) + "}\r"));
    Json::Value reply;
    ASSERT_FALSE(own.wait(reply, deadline())) << round;
    other.join();
    ASSERT_FALSE(otherCode) << round;
    EXPECT_EQ(otherReply["c"]["slow"].asInt(), 1);
    if (client.callerReads() == claims + 2) ++readByItself;
  }
  EXPECT_GE(readByItself, 3) << "the other request read its own reply in " << readByItself << " of 4 rounds";
}

// Once the last request has read its reply, the I/O thread takes the reading up again on its
// own: a message nobody asks for still arrives, whether it comes right after the reply, a moment
// later, or while another thread keeps requesting.
TEST_F(XServiceReadingTest, AMessageRightAfterConnectingArrivesWithoutARequest) {
  // A fresh connection waits for its callers' replies without the I/O thread reading; a message
  // that comes before any request must not wait for one.
  Recorder notes;
  link.setNotificationCallback(std::ref(notes));
  Json::Value topics;
  topics["safety.event.collision"]["x"] = 1;
  for (int round = 0; round < 10; ++round) {
    link.stop();
    ASSERT_TRUE(command().waitForOpenConnections(0, 10s));
    start(link, 1);
    ASSERT_EQ(command().notify(topics), 1);
    // Without the I/O thread reading, the message would wait for a request that never comes.
    ASSERT_TRUE(notes.waitFor(static_cast<std::size_t>(round) + 1, 10s)) << "round " << round;
  }
}

namespace {

struct LateMessage {
  const char* what;
  std::chrono::microseconds after;
  bool keepRequesting;
  std::chrono::milliseconds replyAfter;  // the reply waited for in the socket over ticks
};

const LateMessage kLateMessages[] = {
    {"right after the reply", 0us, false, 0ms},
    {"a moment later", 400us, false, 0ms},
    {"well after", 5ms, false, 0ms},
    {"while requests go on", 400us, true, 0ms},
    {"after a reply that kept its caller reading for ticks", 400us, false, 8ms},
};

void PrintTo(const LateMessage& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class XServiceMessageAfterReply : public XServiceReadingTest, public ::testing::WithParamInterface<LateMessage> {};

TEST_P(XServiceMessageAfterReply, IsDeliveredWithoutAnotherRequest) {
  const LateMessage& c = GetParam();
  Recorder notes;
  link.setNotificationCallback(std::ref(notes));
  command().log().setEnabled(false);
  Json::Value topics;
  topics["safety.event.collision"]["x"] = 1;
  command().script("late", Behaviour::reply(1).after(8ms));
  std::size_t expected = 0;
  for (int round = 0; round < 20; ++round) {
    std::atomic<bool> stop{false};
    std::thread requester;
    Json::Value result;
    std::error_code ec;
    link.getValue(c.replyAfter > 0ms ? "late" : "sys.state", result, ec);
    ASSERT_FALSE(ec) << c.what;
    if (c.keepRequesting) {
      requester = std::thread([&] {
        while (!stop) {
          Json::Value value;
          std::error_code failed;
          link.getValue("sys.state", value, failed);
        }
      });
    }
    std::this_thread::sleep_for(c.after);
    ASSERT_EQ(command().notify(topics), 1);
    ++expected;
    // Without the I/O thread taking the reading up again the message would wait for a request
    // that never comes: any bound shows it, a generous one holds on a busy machine.
    const bool arrived = notes.waitFor(expected, 10s);
    stop = true;
    if (requester.joinable()) requester.join();
    ASSERT_TRUE(arrived) << c.what << ", round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, XServiceMessageAfterReply, ::testing::ValuesIn(kLateMessages),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

}  // namespace
