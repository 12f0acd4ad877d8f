/*
 * Drives the event watcher of Impl without a controller. Each test builds a notification whose "n"
 * object maps topics to values, hands it to onNotification, and then checks what queryEventInfo
 * holds and what the callbacks received. A watcher must be set with setEventWatcher before the
 * notification, or the topic is neither stored nor delivered. Callbacks run on delivery threads:
 * at most kMaxEventDeliveries run at once, and up to kMaxWaitingEventDeliveries more wait. The
 * delivery counters are not tied to one Impl, so tests wait with idle() before counting and
 * release any blocked callback before they end.
 */
#include <velmora/error.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <climits>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/case_name.h"
#include "robot_fixture.h"
#include "support/json_match.h"
#include "support/log_capture.h"

using velmora::Event;
using velmora::EventInfo;
using namespace std::chrono_literals;

namespace {

// "key=value" lines in key order: texts quoted, flags as words.
std::string describe(const EventInfo& info) {
  // A std::map orders the lines by key whatever order EventInfo iterates in, so each expected text
  // has one fixed form; e.g. ecode -17 and edetail "abc" give ecode=-17 edetail="abc" followed by
  // a space.
  std::map<std::string, std::string> lines;
  for (const auto& [key, value] : info) {
    // std::any_cast on a pointer returns null on a type mismatch instead of throwing, so each held
    // type is tried in turn.
    if (const auto* i = std::any_cast<int>(&value)) {
      lines[key] = std::to_string(*i);
    } else if (const auto* b = std::any_cast<bool>(&value)) {
      lines[key] = *b ? "true" : "false";
    } else if (const auto* s = std::any_cast<std::string>(&value)) {
      lines[key] = "\"" + *s + "\"";
    } else {
      // Any other held type prints as "?", so a value stored with an unexpected type fails the
      // comparison instead of matching.
      lines[key] = "?";
    }
  }
  std::string text;
  // Each pair ends with a space, which is why every expected text in the tables ends with one.
  for (const auto& [key, value] : lines) text += key + "=" + value + " ";
  return text;
}

// Wraps the topics text as the "n" member of a message whose "id" is 1, so callers write only the
// topic object, e.g. {"log.user":5}.
void notify(Impl& impl, const std::string& topics) { impl.onNotification(parseJson(R"({"id":1,"n":)" + topics + "}")); }

bool idle() {
  // Waits up to 5 s for the running count to reach zero; that count also includes deliveries still
  // waiting for a slot. Returns false on timeout, so callers ASSERT it.
  return waitUntil([] { return velmora::internal::runningEventDeliveries() == 0; }, 5s);
}

// One row of the handler table: an event, the topics sent for it, how many callbacks it should
// cause and the stored information afterwards.
struct HandlerCase {
  const char* name;
  Event event;
  const char* topics;  // the "n" object
  // Zero where the handler refuses the value's kind; no callback runs then.
  int deliveries;
  // Compared with describe(queryEventInfo(event)). Most refused rows leave the defaults, such as
  // collided=false or ecode=0 edetail="".
  const char* stored;  // the event's information afterwards
};

// Collision takes a flag, a number (2 counts as true) or null (false). Log error codes are stored
// negated (17 gives ecode=-17), the lowest int gives 2147483647, and numeric data becomes text.
// Task lines are stored one lower (5 gives 4, no line gives -1), except that the lowest int is
// kept as sent. A pointer with an empty file name is skipped. Fields carry over between entries,
// so three entries end with y.mod from the second and z.mod from the third. Numbers become names
// (3e2 gives "300").
const HandlerCase kHandlerCases[] = {
    {"collision false", Event::safety, R"({"safety.event.collision":false})", 1, "collided=false "},
    {"collision true", Event::safety, R"({"safety.event.collision":true})", 1, "collided=true "},
    {"collision number", Event::safety, R"({"safety.event.collision":2})", 1, "collided=true "},
    {"collision null", Event::safety, R"({"safety.event.collision":null})", 1, "collided=false "},
    {"collision text", Event::safety, R"({"safety.event.collision":"yes"})", 0, "collided=false "},
    {"collision object", Event::safety, R"({"safety.event.collision":{}})", 0, "collided=false "},
    {"log with data", Event::logReporter, R"({"log.user":{"error":17,"data":"abc"}})", 1,
     R"(ecode=-17 edetail="abc" )"},
    {"log without data", Event::logReporter, R"({"log.user":{"error":17}})", 1, R"(ecode=-17 edetail="" )"},
    {"log bare number", Event::logReporter, R"({"log.user":5})", 1, R"(ecode=-5 edetail="" )"},
    {"log lowest error", Event::logReporter, R"({"log.user":{"error":-2147483648}})", 1,
     R"(ecode=2147483647 edetail="" )"},
    {"log text error", Event::logReporter, R"({"log.user":{"error":"x","data":"abc"}})", 0, R"(ecode=0 edetail="" )"},
    {"log text value", Event::logReporter, R"({"log.user":"x"})", 0, R"(ecode=0 edetail="" )"},
    {"log number data", Event::logReporter, R"({"log.user":{"error":1,"data":5.25}})", 1,
     R"(ecode=-1 edetail="5.25" )"},
    {"log array data", Event::logReporter, R"({"log.user":{"error":1,"data":[5]}})", 0, R"(ecode=0 edetail="" )"},
    {"task lookahead only", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":"t1","adv_line":{"file_name":"a.mod","line":1},)"
     R"("exe_line":{"file_name":"","line":9}}]})",
     1, R"(executeFile="" executeLine=0 lookaheadFile="a.mod" lookaheadLine=0 taskName="t1" )"},
    {"task no file names", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":"t2","adv_line":{"file_name":""},"exe_line":{}}]})", 0,
     R"(executeFile="" executeLine=0 lookaheadFile="" lookaheadLine=0 taskName="t2" )"},
    {"task three entries", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":"a","exe_line":{"file_name":"x.mod","line":3}},)"
     R"({"task_name":"b","adv_line":{"file_name":"y.mod","line":4}},)"
     R"({"task_name":"c","exe_line":{"file_name":"z.mod","line":5}}]})",
     3, R"(executeFile="z.mod" executeLine=4 lookaheadFile="y.mod" lookaheadLine=3 taskName="c" )"},
    {"task line missing", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":"t","adv_line":{"file_name":"f.mod"}}]})", 1,
     R"(executeFile="" executeLine=0 lookaheadFile="f.mod" lookaheadLine=-1 taskName="t" )"},
    {"task lowest line", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":"t","exe_line":{"file_name":"f","line":-2147483648}}]})", 1,
     R"(executeFile="f" executeLine=-2147483648 lookaheadFile="" lookaheadLine=0 taskName="t" )"},
    {"task numbers for names", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":7,"adv_line":{"file_name":3e2,"line":1}}]})", 1,
     R"(executeFile="" executeLine=0 lookaheadFile="300" lookaheadLine=0 taskName="7" )"},
    {"task object for a name", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":{},"adv_line":{"file_name":"f","line":1}}]})", 0,
     R"(executeFile="" executeLine=0 lookaheadFile="" lookaheadLine=0 taskName="" )"},
    {"task text line", Event::rlExecution,
     R"({"project.tasks_pointer":[{"task_name":"t","adv_line":{"file_name":"f","line":"1"}}]})", 0,
     R"(executeFile="" executeLine=0 lookaheadFile="" lookaheadLine=0 taskName="" )"},
    {"task not an array", Event::rlExecution, R"({"project.tasks_pointer":{"task_name":"t"}})", 0,
     R"(executeFile="" executeLine=0 lookaheadFile="" lookaheadLine=0 taskName="" )"},
    {"task empty array", Event::rlExecution, R"({"project.tasks_pointer":[]})", 0,
     R"(executeFile="" executeLine=0 lookaheadFile="" lookaheadLine=0 taskName="" )"},
};

// Lets gtest print a failing parameter by its case name instead of its raw bytes.
void PrintTo(const HandlerCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

// Runs one test body per row of kHandlerCases, each with a fresh Impl and Deliveries.
class EventHandlers : public ::testing::TestWithParam<HandlerCase> {};

TEST_P(EventHandlers, StoreAndDeliverWhatEachTopicCarries) {
  const HandlerCase& c = GetParam();
  Deliveries got;
  Impl impl;
  std::error_code ec;
  // The watcher goes in before the notification, since a topic without one is not handled.
  impl.setEventWatcher(c.event, got.callback(), ec);
  EXPECT_FALSE(ec);
  notify(impl, c.topics);
  // Deliveries run on other threads, so counts are read only after none runs or waits.
  ASSERT_TRUE(idle());
  EXPECT_EQ(got.count.load(), c.deliveries);
  EXPECT_EQ(describe(impl.queryEventInfo(c.event)), c.stored);
  // Each delivery has its own copy; they may end in any order, the last entry's is among them.
  std::vector<std::string> delivered;
  for (const auto& info : got.infos) delivered.push_back(describe(info));
  // With no delivery got.infos is empty and Contains would fail, so the check is kept to rows that
  // expect calls.
  if (c.deliveries > 0) {
    EXPECT_THAT(delivered, ::testing::Contains(c.stored));
  }
}

// Names each instance after its row through caseName, the same helper PrintTo uses.
INSTANTIATE_TEST_SUITE_P(EventWatcher, EventHandlers, ::testing::ValuesIn(kHandlerCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// One notification bundles four topics; the first, unreadable one must be logged and dropped while
// the later collision is still handled.
TEST(EventWatcher, UnreadableTopicDoesNotStopTheOthers) {
  LogCapture captured;
  Deliveries safety;
  Deliveries log;
  Impl impl;
  std::error_code ec;
  impl.setEventWatcher(Event::safety, safety.callback(), ec);
  impl.setEventWatcher(Event::logReporter, log.callback(), ec);
  // Members go in name order: the unreadable "log.user" comes first; the task pointer has no
  // watcher and the motion topic is motion control's.
  notify(impl, R"({"log.user":[1],"move.last_error_with_setting":{"error":0},)"
               R"("project.tasks_pointer":[{"task_name":"t","exe_line":{"file_name":"f","line":2}}],)"
               R"("safety.event.collision":true})");
  // Waiting for the safety delivery shows that handling went on past the dropped log.user entry.
  ASSERT_TRUE(safety.waitFor(1));
  // The log.user value [1] is refused, so its watcher gets nothing.
  EXPECT_EQ(log.count.load(), 0);
  // rlExecution has no watcher, so its task pointer topic leaves its information empty.
  EXPECT_TRUE(impl.queryEventInfo(Event::rlExecution).empty());
  EXPECT_TRUE(captured.contains("notification log.user dropped")) << captured.text();
  // Neither a missing nor a non-object "n" reaches a handler.
  impl.onNotification(parseJson(R"({"id":1,"n":5})"));
  impl.onNotification(parseJson(R"({"id":1,"x":{"safety.event.collision":true}})"));
  // Waits so that a stray delivery from either message would already be counted.
  ASSERT_TRUE(idle());
  EXPECT_EQ(safety.count.load(), 1);
}

// A callback's exception is caught around the call and logged, and the next notification still
// calls the same callback.
TEST(EventWatcher, ThrowingCallbackIsCaughtAndLogged) {
  LogCapture captured;
  Impl impl;
  std::error_code ec;
  std::atomic<int> calls{0};
  impl.setEventWatcher(
      Event::safety,
      [&](const EventInfo&) {
        // The first call throws a std::exception and the second a plain int, covering both log
        // texts.
        if (++calls == 1) throw std::runtime_error("boom");
        throw 7;
      },
      ec);
  notify(impl, R"({"safety.event.collision":true})");
  // Waiting between the two notifications keeps the calls in order, so the runtime_error comes
  // first.
  ASSERT_TRUE(idle());
  notify(impl, R"({"safety.event.collision":false})");
  ASSERT_TRUE(idle());
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(captured.contains("event callback throw: boom")) << captured.text();
  EXPECT_TRUE(captured.contains("event callback throw: non-standard exception")) << captured.text();
}

TEST(EventWatcher, CallbackRunsOnItsOwnThreadWithoutHoldingTheDispatcher) {
  Impl impl;
  std::error_code ec;
  std::promise<void> release;
  // A shared_future can be copied into the callback; wait() blocks it until release.set_value.
  std::shared_future<void> released = release.get_future().share();
  std::promise<std::thread::id> ranOn;
  impl.setEventWatcher(
      Event::safety,
      [&, released](const EventInfo&) {
        // Set once only: the single notification makes one call, and a second set_value would
        // throw.
        ranOn.set_value(std::this_thread::get_id());
        released.wait();
      },
      ec);
  const auto start = std::chrono::steady_clock::now();
  notify(impl, R"({"safety.event.collision":true})");
  // The dispatcher came back while the callback still runs: one waiting for it would never
  // come back before the release below.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // get() blocks until the callback starts, then shows it ran on a thread other than the one that
  // called notify.
  EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
  // Released before idle(): the blocked callback would keep the running count above zero, and
  // idle() would time out.
  release.set_value();
  ASSERT_TRUE(idle());
}

TEST(EventWatcher, DeliveriesBeyondTheSlotsWaitAndTheOldestWaitingAreDropped) {
  using velmora::internal::kMaxEventDeliveries;
  using velmora::internal::kMaxWaitingEventDeliveries;
  LogCapture captured;
  Impl impl;
  std::error_code ec;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<int> codes;
  impl.setEventWatcher(
      Event::logReporter,
      [&, released](const EventInfo& info) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          // Notification i carries log.user i, stored as ecode -i, so negating gives back i.
          codes.push_back(-std::any_cast<int>(info.at("ecode")));
        }
        // Blocks every started delivery until the release, so each holds a slot.
        released.wait();
      },
      ec);
  // Number of callbacks that have begun, read under the lock the callbacks write under.
  auto started = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(codes.size());
  };
  auto logged = [&](int i) { notify(impl, R"({"log.user":)" + std::to_string(i) + "}"); };
  // Every slot taken: the notifications keep coming back at once and queue.
  for (int i = 1; i <= kMaxEventDeliveries; ++i) logged(i);
  // All slots must be taken before the rest are sent, so the rest can only wait.
  ASSERT_TRUE(waitUntil([&] { return started() == kMaxEventDeliveries; }, 5s));
  // Ten more than the slots and the queue hold together. With 4 slots and a queue of 8 this is 22:
  // numbers 5 to 22 try to wait, the oldest ten (5 to 14) are dropped, and 15 to 22 stay.
  const int total = kMaxEventDeliveries + static_cast<int>(kMaxWaitingEventDeliveries) + 10;
  const auto start = std::chrono::steady_clock::now();
  for (int i = kMaxEventDeliveries + 1; i <= total; ++i) logged(i);
  // None waited for a slot: one that did would wait for the release below, never given.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The queue stays at its cap after the overflow.
  EXPECT_EQ(velmora::internal::waitingEventDeliveries(), kMaxWaitingEventDeliveries);
  // The running count includes the waiting deliveries, not only those in slots.
  EXPECT_EQ(velmora::internal::runningEventDeliveries(),
            kMaxEventDeliveries + static_cast<int>(kMaxWaitingEventDeliveries));
  // Gives a waiting delivery time to start wrongly; none may start while all slots are blocked.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(started(), kMaxEventDeliveries);

  release.set_value();
  ASSERT_TRUE(idle());
  // The warning is rate limited process-wide: when an earlier test's drop was said less than its
  // interval ago, this one's goes out once the interval has passed.
  EXPECT_TRUE(waitUntil([&] { return captured.contains("event callback dropped: too many callbacks waiting"); }, 5s))
      << captured.text();
  // The first slots' deliveries, then the newest that waited, oldest first.
  std::vector<int> expected;
  for (int i = 1; i <= kMaxEventDeliveries; ++i) expected.push_back(i);
  // With total 22 and a queue of 8 this adds 15 to 22.
  for (int i = total - static_cast<int>(kMaxWaitingEventDeliveries) + 1; i <= total; ++i) expected.push_back(i);
  std::vector<int> sorted;
  {
    std::lock_guard<std::mutex> lock(mutex);
    sorted = codes;
  }
  // Callbacks finish in any order, so the copy taken under the lock is sorted before comparing.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, expected);
}

// Three rounds, each sending twice as many notifications as there are slots; every one must be
// delivered, so one round's backlog must not block the next round.
TEST(EventWatcher, DeliveryResumesAfterTheSlotsFreeUp) {
  Deliveries got;
  Impl impl;
  std::error_code ec;
  impl.setEventWatcher(Event::safety, got.callback(), ec);
  for (int round = 1; round <= 3; ++round) {
    for (int i = 0; i < 2 * velmora::internal::kMaxEventDeliveries; ++i) {
      notify(impl, R"({"safety.event.collision":true})");
    }
    ASSERT_TRUE(idle());
    // The count is cumulative: round 2 expects four times kMaxEventDeliveries.
    EXPECT_EQ(got.count.load(), round * 2 * velmora::internal::kMaxEventDeliveries);
  }
}

TEST(EventWatcher, SettingAgainReplacesTheCallbackAndResetsTheInformation) {
  Deliveries first;
  Deliveries second;
  Impl impl;
  std::error_code ec;
  impl.setEventWatcher(Event::safety, first.callback(), ec);
  notify(impl, R"({"safety.event.collision":true})");
  // Waits until the first notification is handled, so its stored true cannot land after the reset
  // checked below.
  ASSERT_TRUE(first.waitFor(1));
  impl.setEventWatcher(Event::safety, second.callback(), ec);
  // Setting again resets the stored information: collided is back to false although true was
  // stored.
  EXPECT_EQ(describe(impl.queryEventInfo(Event::safety)), "collided=false ");
  notify(impl, R"({"safety.event.collision":true})");
  ASSERT_TRUE(idle());
  // The second notification goes only to the new callback.
  EXPECT_EQ(first.count.load(), 1);
  EXPECT_EQ(second.count.load(), 1);
}

TEST(EventWatcher, EventsWithoutWatcherOrCallback) {
  Impl impl;
  std::error_code ec;
  // An empty callback: the handler stores, nothing is called.
  impl.setEventWatcher(Event::logReporter, velmora::EventCallback(), ec);
  EXPECT_FALSE(ec);
  notify(impl, R"({"log.user":4})");
  // Checked at once without idle(): an empty callback never starts a delivery, while the
  // information is still stored.
  EXPECT_EQ(velmora::internal::runningEventDeliveries(), 0);
  EXPECT_EQ(describe(impl.queryEventInfo(Event::logReporter)), R"(ecode=-4 edetail="" )");
  // moveExecution needs motion control, which the first connection creates.
  impl.setEventWatcher(
      Event::moveExecution, [](const EventInfo&) {}, ec);
  // This Impl never connected, so setting the watcher reports code 255 in ec.
  EXPECT_EQ(ec.value(), 255);
  // A value outside the enumeration changes nothing and reports nothing.
  ec.clear();
  impl.setEventWatcher(
      static_cast<Event>(7), [](const EventInfo&) {}, ec);
  EXPECT_FALSE(ec);
  // The out-of-range value is neither marked watched nor stores information.
  EXPECT_FALSE(impl.eventWatched(static_cast<Event>(7)));
  EXPECT_TRUE(impl.queryEventInfo(static_cast<Event>(7)).empty());
  // moveExecution counts as watched although setting it reported an error; safety was never set in
  // this test.
  EXPECT_TRUE(impl.eventWatched(Event::moveExecution));
  EXPECT_TRUE(impl.eventWatched(Event::logReporter));
  EXPECT_FALSE(impl.eventWatched(Event::safety));
}
