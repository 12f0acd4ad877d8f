/*
 * Tests how the link hands incoming simulator traffic to its callbacks: which callback each
 * message shape reaches, that malformed input is dropped while an oversized line forces a
 * reconnect, that exceptions thrown by callbacks are contained, and how setters and reply-callback
 * clearing wait for a running callback. Each test makes the simulator send through command() and
 * then calls sync(). The reply to sync comes after every earlier message on the same ordered
 * stream, so counts read after it are settled. Tests that swap callbacks restore a recorder or a
 * null handler before the locals they capture go out of scope.
 */
#include <gmock/gmock.h>

#include <velmora/error.h>

#include <atomic>
#include <memory>
#include <thread>

#include "common/case_name.h"
#include "network/tcp/framer.h"
#include "network/xservice/link_fixture.h"
#include "support/json_match.h"
#include "support/process_stats.h"

using velmora::internal::DelimiterFramer;
using velmora::internal::makeErrorCode;
using velmora_sim::Behaviour;
using namespace std::chrono_literals;

namespace {

class XServiceDispatchTest : public LinkTest {
 protected:
  void SetUp() override {
    // The recorders are installed after the base SetUp has run, so every later delivery is
    // counted. The lambdas capture this, so they stay valid for the fixture's whole lifetime.
    LinkTest::SetUp();
    link.setMotionCallback([this](const Json::Value& m) { motion(m); });
    link.setNotificationCallback([this](const Json::Value& m) { notification(m); });
  }

  // Everything the simulator sent before this reply has been handled when it returns.
  void sync() {
    std::error_code ec;
    Json::Value result;
    // The 10 s wait bounds a hung link. Because ASSERT_FALSE sits inside a void helper, a failure
    // returns only from sync, and the caller then goes on to read counts that were not proved
    // settled.
    link.sendCommand("sync", Json::Value(), result, ec, 10s);
    ASSERT_FALSE(ec);
  }

  Recorder motion;
  Recorder notification;
};

// Blocks a callback until released, and tells whether it has been entered.
struct Gate {
  // entered is set before blocking, so another thread can tell that the callback is inside.
  // released is polled for at most 30 s, so a test that fails before releasing still frees the
  // dispatch thread after that bound.
  std::atomic<bool> entered{false};
  std::atomic<bool> released{false};
  void pass() {
    entered = true;
    waitUntil([&] { return released.load(); }, 30s);
  }
};

// One row holds the raw message the simulator broadcasts and how many deliveries each recorder
// must gain from it.
struct DispatchCase {
  const char* message;
  std::size_t motion;
  std::size_t notification;
};

// The rows encode these routes. A move.last_error_with_setting key under "n" reaches motion only,
// and other "n" keys reach notification. A message with both kinds reaches each callback once, and
// an empty "n" still counts as one notification. A "c" reply with a text id, even an empty one,
// goes to motion. A message with no id, or with only an id, reaches neither callback.
const DispatchCase kDispatchCases[] = {
    {R"({"id":9,"n":{"move.last_error_with_setting":{"error":0}}})", 1, 0},
    {R"({"id":9,"n":{"safety.event.collision":{"joint":3}}})", 0, 1},
    {R"({"id":9,"n":{"move.last_error_with_setting":{},"safety.event.collision":{}}})", 1, 1},
    {R"({"id":9,"n":{}})", 0, 1},
    {R"({"c":{"move.append":0},"id":"cmd-1"})", 1, 0},
    {R"({"c":{"move.append":0},"id":""})", 1, 0},
    {R"({"n":{"safety.event.collision":{}}})", 0, 0},  // one member: never delivered
    {R"({"id":5})", 0, 0},
};

// Lets gtest print a row through caseName of its message instead of dumping the struct's bytes.
void PrintTo(const DispatchCase& c, std::ostream* out) { *out << velmora_test::caseName(c.message); }

class XServiceDispatchRoutes : public XServiceDispatchTest, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(XServiceDispatchRoutes, NotificationsAndMotionMessagesReachTheirCallbacks) {
  const DispatchCase& c = GetParam();
  // Deltas keep the check independent of anything recorded before this broadcast.
  const std::size_t motionBefore = motion.size();
  const std::size_t notificationBefore = notification.size();
  ASSERT_EQ(command().broadcast(parseJson(c.message)), 1);
  sync();
  EXPECT_EQ(motion.size() - motionBefore, c.motion) << c.message;
  EXPECT_EQ(notification.size() - notificationBefore, c.notification) << c.message;
  if (c.motion != 0) {
    // Motion receives the entire message, not only its inner member, so the last recorded message
    // must equal the parsed broadcast.
    EXPECT_EQ(motion.messages().back(), parseJson(c.message)) << "the whole message";
  }
}

INSTANTIATE_TEST_SUITE_P(Messages, XServiceDispatchRoutes, ::testing::ValuesIn(kDispatchCases),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.message); });

}  // namespace

TEST_F(XServiceDispatchTest, MalformedInputIsDroppedAndTheLinkKeepsAnswering) {
  // Builds a message exactly kDefaultCap bytes long, counting its carriage return. The head is 20
  // bytes and the tail 4, so the x run is cap minus 24, the length checked at the end of the test.
  const std::string atCap = [] {
    const std::string head = R"({"id":1,"n":{"big":")";
    const std::string tail = "\"}}\r";
    return head + std::string(DelimiterFramer::kDefaultCap - head.size() - tail.size(), 'x') + tail;
  }();
  ASSERT_EQ(atCap.size(), DelimiterFramer::kDefaultCap);
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t notifications;
  };
  // Each case is raw bytes ended by the carriage-return delimiter, paired with the notifications
  // it must yield. Only the last three cases produce any.
  const std::vector<Case> cases = {
      {"array", "[1,2]\r", 0},
      {"number", "42\r", 0},
      {"text", "\"text\"\r", 0},
      {"garbage", "garbage{\r", 0},
      {"empty", "\r", 0},
      {"empty object", "{}\r", 0},
      {"no id",
       R"({"c":{},"x":1})"
       "\r",
       0},
      {"negative id",
       R"({"c":{},"id":-1})"
       "\r",
       0},
      {"real id",
       R"({"c":{},"id":1.5})"
       "\r",
       0},
      {"flag id",
       R"({"c":{},"id":true})"
       "\r",
       0},
      {"object id",
       R"({"c":{},"id":{}})"
       "\r",
       0},
      {"n is a number",
       R"({"id":1,"n":5})"
       "\r",
       0},
      {"n is an array",
       R"({"id":1,"n":[1]})"
       "\r",
       0},
      {"id nobody waits for",
       R"({"c":{"k":0},"id":18446744073709551615})"
       "\r",
       0},
      {"nested arrays", std::string(100000, '[') + "\r", 0},
      {"nested objects",
       [] {
         std::string s;
         // 20000 object openings that are never closed. Like the 100000 brackets above, they must
         // be discarded without stopping the link.
         for (int i = 0; i < 20000; ++i) s += "{\"a\":";
         return s + "\r";
       }(),
       0},
      {"invalid UTF-8 outside text", "\xff\xfe{}\r", 0},
      {"NUL inside",
       [] {
         // The embedded NUL would end a C string, so the length comes from sizeof minus the
         // terminator, which keeps the bytes after the NUL.
         const char bytes[] = "{\"id\":1,\0\"n\":{}}\r";
         return std::string(bytes, sizeof bytes - 1);
       }(),
       0},
      {"invalid UTF-8 inside text", "{\"id\":1,\"n\":{\"t\":\"\xc3\x28\xff\"}}\r", 1},
      {"several in one write", "[]\r{\"id\":2,\"n\":{\"a\":1}}\r{\"id\":3,\"n\":{\"b\":2}}\r", 2},
      {"a message exactly at the cap", atCap, 1},
  };
  for (const auto& c : cases) {
    const std::size_t before = notification.size();
    ASSERT_EQ(command().broadcastRaw(c.bytes), 1) << c.name;
    // Syncing between cases ensures each case has been dispatched before its delta is read.
    sync();
    EXPECT_EQ(notification.size() - before, c.notifications) << c.name;
  }
  // The last delivery is the at-cap message. Its text member holds cap minus 24 bytes, so nothing
  // was cut short.
  EXPECT_EQ(notification.messages().back()["n"]["big"].asString().size(), atCap.size() - 24);
  // One accept for the whole loop shows that no case forced a reconnect.
  EXPECT_EQ(command().acceptCount(), 1) << "the link never dropped";
  EXPECT_EQ(link.pendingRequests(), 0u);
}

TEST_F(XServiceDispatchTest, AMessageOverTheCapDropsTheLinkWhichComesBackAfterASecond) {
  struct Seen {
    std::atomic<int> ups{0}, downs{0};
    std::atomic<std::chrono::steady_clock::rep> downAt{0}, upAt{0};
  };
  // The handler is not cleared at the end of this body, so the state it updates must not live on
  // this stack.
  auto seen = std::make_shared<Seen>();  // the handler may outlive this body when it fails
  link.setConnectionHandler([seen](bool up) {
    (up ? seen->upAt : seen->downAt) = std::chrono::steady_clock::now().time_since_epoch().count();
    ++(up ? seen->ups : seen->downs);
  });
  // cap bytes plus the delimiter make a line one byte longer than the at-cap message of the
  // previous test, which is enough to drop the link.
  ASSERT_EQ(command().broadcastRaw(std::string(DelimiterFramer::kDefaultCap, 'x') + "\r"), 1);
  // The wait keys on the first up event. The downs count printed on failure tells a missing drop
  // apart from a missing reconnect.
  ASSERT_TRUE(waitUntil([&] { return seen->ups == 1; }, 15s)) << seen->downs << " downs";
  EXPECT_EQ(seen->downs, 1);
  // After the reconnection delay (a second), and at all: how soon after it is a latency, which
  // a busy machine stretches.
  const auto gap = std::chrono::steady_clock::duration(seen->upAt - seen->downAt);
  EXPECT_GE(gap, 900ms);
  EXPECT_LT(gap, 11s);
  // A second accept confirms the reconnect on the simulator's side, and sync confirms the new
  // connection answers.
  EXPECT_TRUE(waitUntil([&] { return command().acceptCount() == 2; }, 10s));
  sync();
}

TEST_F(XServiceDispatchTest, AThrowingCallbackIsCaughtAndDeliveriesGoOn) {
  // The callbacks throw three kinds: a std::exception here, a plain int for notifications, and a
  // logic_error from the reply callback. Each one must be caught.
  link.setMotionCallback([](const Json::Value&) { throw std::runtime_error("motion"); });
  link.setNotificationCallback([](const Json::Value&) { throw 7; });
  std::atomic<int> replies{0};
  for (int round = 0; round < 3; ++round) {
    // The first broadcast fires both the motion key and another notification key. The second is a
    // motion reply with a text id, so both throwing callbacks run in every round.
    command().broadcast(parseJson(R"({"id":9,"n":{"move.last_error_with_setting":{},"x":{}}})"));
    command().broadcast(parseJson(R"({"c":{"k":0},"id":"t"})"));
    std::error_code ec;
    link.sendCommandAsync(
        "k", Json::Value(),
        [&](const Json::Value&) {
          ++replies;
          throw std::logic_error("reply");
        },
        ec);
    ASSERT_FALSE(ec);
    sync();
  }
  // Each of the three replies ran its callback once, even though every call threw.
  EXPECT_EQ(replies, 3);
  link.setNotificationCallback([this](const Json::Value& m) { notification(m); });
  // After all the throws, a restored recorder still gets a notification, and a single accept shows
  // the link never reconnected.
  command().broadcast(parseJson(R"({"id":9,"n":{"x":{}}})"));
  EXPECT_TRUE(notification.waitFor(1));
  EXPECT_EQ(command().acceptCount(), 1);
}

TEST_F(XServiceDispatchTest, ASetterWaitsForTheRunningCallbackButNeverForItself) {
  // From another thread: returns only once the running call has ended.
  Gate gate;
  // A copy of token lives in the old callback, so its use count reveals when that callable has
  // been destroyed.
  auto token = std::make_shared<int>(0);
  link.setNotificationCallback([&gate, token](const Json::Value&) { gate.pass(); });
  command().broadcast(parseJson(R"({"id":1,"n":{"x":1}})"));
  // The dispatch thread is now parked inside the old callback, which makes the setter below
  // contend with a running call.
  ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }, 10s));
  std::atomic<bool> replaced{false};
  std::atomic<pid_t> setterThread{0};
  std::thread setter([&] {
    setterThread = currentThreadId();
    link.setNotificationCallback([this](const Json::Value& m) { notification(m); });
    replaced = true;
  });
  // Asleep in the setter (or through it already): only then does its not having returned count.
  ASSERT_TRUE(waitUntil([&] { return replaced || (setterThread != 0 && threadSleeps(setterThread)); }, 10s));
  EXPECT_FALSE(replaced) << "returned while the old callback was still running";
  // Releasing the gate lets the old callback finish, which is what the setter is waiting for.
  gate.released = true;
  setter.join();
  EXPECT_EQ(token.use_count(), 1) << "the old callable is gone when the setter returns";
  command().broadcast(parseJson(R"({"id":2,"n":{"x":1}})"));
  EXPECT_TRUE(notification.waitFor(1));

  // From inside its own callback: replaces at once; the running call finishes intact.
  std::atomic<int> oldCalls{0};
  // captured is copied into the lambda. Reading its size after the lambda has replaced itself
  // shows the running callable stays alive until it returns.
  std::string captured(64, 'c');
  link.setMotionCallback([this, &oldCalls, captured](const Json::Value&) {
    link.setMotionCallback([this](const Json::Value& m) { motion(m); });
    link.setConnectionHandler([](bool) {});
    // The callback calls three setters on its own link. If any of them waited for the running
    // callback, the dispatch thread would wait on itself.
    link.clearReplyCallbacks(nullptr);
    oldCalls += static_cast<int>(captured.size());  // still alive after its own replacement
  });
  // Message a runs the old callback, which installs the recorder. So b is the first message the
  // recorder sees, and oldCalls adds 64 once.
  command().broadcast(parseJson(R"({"c":{},"id":"a"})"));
  command().broadcast(parseJson(R"({"c":{},"id":"b"})"));
  EXPECT_TRUE(motion.waitFor(1));
  EXPECT_EQ(oldCalls, 64);
  EXPECT_EQ(motion.messages()[0]["id"].asString(), "b");

  // The connection handler replaces itself while the link comes back up.
  std::atomic<int> calls{0};
  // Dropping the connection gives a down call, which brings calls to 1. The up call installs a
  // replacement and then counts, which brings calls to 2. A replacement that ran in the same event
  // would add 100, so calls would not settle at exactly 2.
  link.setConnectionHandler([&](bool up) {
    if (up) link.setConnectionHandler([&](bool) { calls += 100; });
    ++calls;
  });
  command().dropConnections();
  EXPECT_TRUE(waitUntil([&] { return calls == 2; }, 15s));
  link.setConnectionHandler(nullptr);  // it refers to this body's locals
  sync();
}

TEST_F(XServiceDispatchTest, ReplyCallbacksRunOnceAndNeverAfterTheirLinkOrOwnerIsGone) {
  // Fast replies: each callback, stored before its request left, runs exactly once.
  constexpr int kCalls = 1000;
  // There is one atomic counter per request. A vector of atomics can be sized at construction
  // because the atomics are default-constructed in place.
  std::vector<std::atomic<int>> calls(kCalls);
  std::error_code ec;
  for (int i = 0; i < kCalls; ++i) {
    link.sendCommandAsync(
        "k", i,
        [&calls, i](const Json::Value& reply) {
          // Only a reply whose "c"."k" member equals 0 counts, so a callback that got another
          // reply shows up as zero.
          if (reply["c"]["k"] == 0) ++calls[static_cast<std::size_t>(i)];
        },
        ec);
    ASSERT_FALSE(ec) << i;
  }
  // Once nothing is pending, every callback has either run or been discarded, and the loop below
  // tells which.
  ASSERT_TRUE(waitUntil([&] { return link.pendingReplyCallbacks() == 0; }, 30s));
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(calls[static_cast<std::size_t>(i)], 1) << i;

  // A lost link drops callbacks whose replies can no longer come, without calling them.
  command().script("silent", Behaviour::silent().times(3));
  for (int i = 0; i < 3; ++i) {
    link.sendCommandAsync(
        "silent", Json::Value(), [](const Json::Value&) { ADD_FAILURE() << "called"; }, ec);
  }
  // Waiting until all three are logged makes sure the requests went out before the drop, so the
  // pending count of 3 is stable.
  ASSERT_TRUE(command().log().waitFor("silent", 10s, 3));
  EXPECT_EQ(link.pendingReplyCallbacks(), 3u);
  command().dropConnections();
  EXPECT_TRUE(waitUntil([&] { return link.pendingReplyCallbacks() == 0; }, 10s));
  ASSERT_TRUE(waitUntil([&] { return link.isConnected(); }, 15s));

  // An owner's teardown clears only its own, and waits for one of them that is running.
  int ownerA = 0, ownerB = 0;
  // Two more unanswered requests, one for each owner. Clearing by owner pointer removes only that
  // owner's entry, so the count falls from 2 to 1 to 0.
  command().script("silent", Behaviour::silent().times(2));
  link.sendCommandAsync(
      "silent", Json::Value(), [](const Json::Value&) {}, ec, &ownerA);
  link.sendCommandAsync(
      "silent", Json::Value(), [](const Json::Value&) {}, ec, &ownerB);
  link.clearReplyCallbacks(&ownerA);
  EXPECT_EQ(link.pendingReplyCallbacks(), 1u);
  link.clearReplyCallbacks(&ownerB);
  EXPECT_EQ(link.pendingReplyCallbacks(), 0u);

  Gate gate;
  // This "k" request is answered, so its callback runs for ownerA and blocks in the gate.
  link.sendCommandAsync(
      "k", Json::Value(), [&](const Json::Value&) { gate.pass(); }, ec, &ownerA);
  ASSERT_TRUE(waitUntil([&] { return gate.entered.load(); }, 10s));
  std::atomic<bool> cleared{false};
  std::atomic<pid_t> teardownThread{0};
  std::thread teardown([&] {
    teardownThread = currentThreadId();
    link.clearReplyCallbacks(&ownerB);  // another owner's callback runs: no wait
    link.clearReplyCallbacks(&ownerA);
    cleared = true;
  });
  // Asleep in the teardown (or through it already): only then does its not having returned count.
  ASSERT_TRUE(waitUntil([&] { return cleared || (teardownThread != 0 && threadSleeps(teardownThread)); }, 10s));
  EXPECT_FALSE(cleared) << "returned while the owner's callback was running";
  gate.released = true;
  teardown.join();
  // All five silent requests were logged: the three from before the drop and the two tagged with
  // owners.
  ASSERT_TRUE(command().log().waitFor("silent", 10s, 5));
}
