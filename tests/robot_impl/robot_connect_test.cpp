/*
 * Connects Impl to a simulated controller and checks the connection's requests, refusals and
 * recovery. RobotTest supplies the simulator through sim() and its command port through command(),
 * which scripts replies by request form and key and logs every request; connected() gives an Impl
 * that is already connected. connectOutcome turns the result of reconnect into comparable text.
 * HoldAtLine stops a logging thread at a chosen log line until a condition holds, letting a test
 * order the library's threads against the simulator. Later tests cover what follows a dropped
 * link: watches sent again, connection handlers, the state stream, the link's own lifetime and the
 * per-controller log.
 */
#include <velmora/error.h>
#include <velmora/exception.h>

#include <gmock/gmock.h>
#include <spdlog/details/null_mutex.h>
#include <spdlog/sinks/base_sink.h>

#include <optional>
#include <stdexcept>
#include <thread>

#include "common/case_name.h"
#include "common/globals.h"
#include "robot_fixture.h"
#include "support/json_match.h"
#include "support/link_options.h"
#include "support/log_capture.h"

using velmora::Event;
using velmora_sim::Behaviour;
using velmora_sim::Form;
using velmora_sim::Request;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using namespace std::chrono_literals;

namespace {

// One request as form letter, key and compact payload; e.g. a get of sys.info with no payload
// reads "g sys.info null".
std::string line(const Request& r) {
  return std::string(velmora_sim::formMember(r.form)) + " " + r.key + " " + compactJson(r.payload);
}

// Matches the watch request for one topic, used when waiting on command().log().
std::function<bool(const Request&)> watchOf(const std::string& topic) {
  return [topic](const Request& r) { return r.form == Form::watch && r.key == topic; };
}

// What a connection attempt ends with: "ok", or the exception's kind and text.
std::string connectOutcome(Impl& impl, const std::string& address, int workType = 1, std::uint16_t joints = 7) {
  // The velmora kinds are tried before std::exception, so each is reported under its own kind. The
  // same address is passed for both address parameters.
  try {
    impl.reconnect(address, address, workType, joints);
    return "ok";
  } catch (const velmora::ProtocolException& e) {
    return std::string("protocol: ") + e.what();
  } catch (const velmora::ExecutionException& e) {
    return std::string("execution: ") + e.what();
  } catch (const velmora::NetworkException& e) {
    return std::string("network: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("other: ") + e.what();
  }
}

std::string networkOutcome(int code) {
  // The text connectOutcome gives for a NetworkException built from the code's message, e.g. 256
  // for a refused or dropped link.
  return std::string("network: ") + velmora::NetworkException(velmora::internal::makeErrorCode(code).message()).what();
}

const char* kCollision = R"({"safety.event.collision":true})";

// Holds whichever thread writes a global log line containing `piece` until `until` holds (10 s at
// most), so a test can make the library see an event before it goes on.
class HoldAtLine {
 public:
  // Attaches the sink to the global log for the helper's lifetime, so it must be created before
  // the threads whose lines it should catch.
  HoldAtLine(std::string piece, std::function<bool()> until)
      : sink_(std::make_shared<Sink>(std::move(piece), std::move(until))) {
    attachToGlobalLog(sink_);
  }
  ~HoldAtLine() { detachFromGlobalLog(sink_); }
  // Not copyable: a copy would detach the one shared sink when it was destroyed.
  HoldAtLine(const HoldAtLine&) = delete;
  HoldAtLine& operator=(const HoldAtLine&) = delete;

 private:
  // No lock of its own: it keeps nothing, and the thread it holds must not hold up the others.
  struct Sink final : spdlog::sinks::base_sink<spdlog::details::null_mutex> {
    Sink(std::string p, std::function<bool()> u) : piece(std::move(p)), until(std::move(u)) {}
    // Blocks the thread writing the matching line. waitUntil's result is ignored, so a condition
    // that never holds only delays that thread by 10 s.
    void sink_it_(const spdlog::details::log_msg& msg) override {
      if (std::string_view(msg.payload.data(), msg.payload.size()).find(piece) != std::string_view::npos) {
        waitUntil(until, 10s);
      }
    }
    void flush_() override {}
    const std::string piece;
    const std::function<bool()> until;
  };
  std::shared_ptr<Sink> sink_;
};

}  // namespace

TEST_F(RobotTest, ConnectionSequence) {
  LogCapture captured;
  auto impl = connected();
  // Watches wait for no reply: give the last one time to arrive.
  command().log().waitForSize(4, 10s);
  std::vector<std::string> lines;
  // Collects the requests in the order the simulator logged them.
  for (const auto& r : command().log().all()) lines.push_back(line(r));
  // Motion control resets and watches its topic, then every other watched event is watched
  // again: the move-execution topic goes out once.
  EXPECT_THAT(lines, ElementsAre("g sys.info null", "g eci.port null", R"(c move.reset {"remain_traj":false})",
                                 "w move.last_error_with_setting true"));
  // Identity read from the simulator's sys.info reply.
  EXPECT_EQ(impl->info.id, "VELSIM0000000001");
  EXPECT_EQ(impl->info.version, "3.1.0");
  EXPECT_EQ(impl->info.joint_num, 7);
  EXPECT_EQ(impl->workType, 1);
  EXPECT_EQ(impl->remoteIp, address());
  EXPECT_EQ(impl->localIp, "");  // only `setLocalIp` stores it
  // The log uid set by this connection, also shown in the connect line checked below.
  EXPECT_EQ(velmora::internal::logUid.get(), "VELSIM00-0001");
  // 1 marks the connected state.
  EXPECT_EQ(impl->connectionState.load(), 1);
  ASSERT_TRUE(impl->motionControl);
  EXPECT_TRUE(impl->motionControl->threadsRunning());
  // The real-time link is addressed but not started.
  EXPECT_EQ(impl->rtService->host(), address());
  EXPECT_EQ(impl->rtService->port(), sim().rtPort().port());
  EXPECT_FALSE(impl->rtService->isConnected());
  // Nothing connected to the real-time port.
  EXPECT_EQ(sim().rtPort().acceptedCount(), 0u);
  EXPECT_FALSE(impl->receiver->isOpen());
  EXPECT_TRUE(captured.contains("uid: VELSIM00-0001 | Connect to " + address() + " from " + address()))
      << captured.text();
}

namespace {

// One controller identity, and how connecting with class workType 1 and 7 joints should end.
struct CompatCase {
  const char* version;
  const char* workType;
  int joints;
  const char* outcome;            // "ok", or the exception's kind
  const char* classes = nullptr;  // for a wrong class: the classes its error line names
};

// Versions from 3.1.0 up pass with two, three or four parts. 3.0.9 and an empty version get a
// protocol refusal before the class is checked. A controller of another kind or joint count gets
// an execution refusal naming the class that drives it.
const CompatCase kCompatCases[] = {
    {"3.1.0", "cobot", 7, "ok"},
    {"3.1.0.0", "cobot", 7, "ok"},
    {"3.1.0.1", "cobot", 7, "ok"},
    {"3.2", "cobot", 7, "ok"},
    {"10.0.0", "cobot", 7, "ok"},
    {"3.1.0", "", 7, "ok"},       // no "work_type": the class's own
    {"3.1.0", "scara", 7, "ok"},  // an unknown text keeps the class's
    {"3.0.9", "cobot", 7, "protocol"},
    {"3.0.9.0", "industrial", 6, "protocol"},  // the version is checked first
    {"", "cobot", 7, "protocol"},
    {"3.1.0", "industrial", 7, "execution", "no robot class of this library"},
    {"3.1.0", "cobot", 6, "execution", "OstraRobot"},
};

void PrintTo(const CompatCase& c, std::ostream* out) {
  *out << velmora_test::caseName(std::string("v") + c.version + " " + c.workType + " " + std::to_string(c.joints));
}

class RobotCompatibility : public RobotTest, public ::testing::WithParamInterface<CompatCase> {};

TEST_P(RobotCompatibility, ConnectsOrRefusesTheController) {
  const CompatCase& c = GetParam();
  velmora_sim::ControllerInfo identity;
  identity.version = c.version;
  identity.workType = c.workType;
  identity.jointCount = c.joints;
  identity.type = "Sim-T";
  // The identity is set before connecting, which reads it with sys.info.
  sim().setInfo(identity);
  LogCapture log;
  Impl impl;
  const std::string outcome = connectOutcome(impl, address());
  if (std::string(c.outcome) == "ok") {
    EXPECT_EQ(outcome, "ok");
  } else if (std::string(c.outcome) == "protocol") {
    // The protocol text is messageText(11) followed by the lowest accepted version.
    EXPECT_THAT(outcome, HasSubstr(std::string(velmora::internal::messageText(11)) + "3.1.0.0"));
    EXPECT_THAT(outcome, ::testing::StartsWith("protocol: "));
  } else {
    // Execution refusals start with messageText(13) and end with the reported type.
    EXPECT_THAT(outcome, HasSubstr(velmora::internal::messageText(13)));
    EXPECT_THAT(outcome, ::testing::StartsWith("execution: "));
    EXPECT_THAT(outcome, EndsWith("Sim-T"));
    // The text says the controller's type; the log says which class drives it.
    EXPECT_TRUE(log.contains(address() + " reports type \"Sim-T\": " +
                             (std::string(c.workType) == "industrial" ? "an industrial arm" : "a collaborative arm") +
                             " with " + std::to_string(c.joints) + " joints, driven by " + c.classes +
                             "; this robot class drives a collaborative arm with 7 joints"))
        << log.text();
  }
}

// Names each instance from version, kind and joints, as PrintTo does.
INSTANTIATE_TEST_SUITE_P(Controllers, RobotCompatibility, ::testing::ValuesIn(kCompatCases), [](const auto& info) {
  return velmora_test::caseName(std::string("v") + info.param.version + " " + info.param.workType + " " +
                                std::to_string(info.param.joints));
});

}  // namespace

// workType 0 with 6 joints matches an industrial controller, and that value is kept after
// connecting.
TEST_F(RobotTest, IndustrialControllerForAnIndustrialClass) {
  velmora_sim::ControllerInfo identity;
  identity.workType = "industrial";
  identity.jointCount = 6;
  sim().setInfo(identity);
  Impl impl;
  EXPECT_EQ(connectOutcome(impl, address(), 0, 6), "ok");
  EXPECT_EQ(impl.workType, 0);
}

namespace {

// A scripted first answer to sys.info, and the network code connecting should then fail with.
struct InfoFailure {
  const char* name;
  // Set in every row; the test dereferences it.
  std::optional<Behaviour> step;
  int code;
};

// Any answer without usable system information gives 257, no answer 263, and a closed link 256.
const InfoFailure kInfoFailures[] = {
    {"integer refusal", Behaviour::reply(-1), 257},
    {"text", Behaviour::reply("info"), 257},
    {"array", Behaviour::reply(Json::Value(Json::arrayValue)), 257},
    {"without the key", Behaviour::wrongKind(), 257},
    {"no reply", Behaviour::silent(), 263},
    {"link dropped", Behaviour::drop(), 256},
};

void PrintTo(const InfoFailure& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class SystemInformation : public RobotTest, public ::testing::WithParamInterface<InfoFailure> {};

TEST_P(SystemInformation, FailuresFailTheConnection) {
  const InfoFailure& c = GetParam();
  // Shortens each request's wait so the silent row fails soon.
  const auto quick = withRequestWait(kSilentRequestWait);
  // times(1): only the first sys.info request behaves this way.
  command().script(Form::get, "sys.info", c.step->times(1));
  Impl impl(quick);
  EXPECT_EQ(connectOutcome(impl, address()), networkOutcome(c.code));
}

INSTANTIATE_TEST_SUITE_P(Failures, SystemInformation, ::testing::ValuesIn(kInfoFailures),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

TEST_F(RobotTest, ARefusedConnectionGives256) {
  const auto quick = withRequestWait(kSilentRequestWait);
  // The command port refuses the link, so connecting fails before any request.
  command().refuse(true);
  Impl impl(quick);
  EXPECT_EQ(connectOutcome(impl, address()), networkOutcome(256));
}

TEST_F(RobotTest, EciPortFallbacks) {
  const auto quick = withRequestWait(kSilentRequestWait);
  LogCapture captured;
  // One eci.port answer, the ports the connection should end with, and whether a warning is
  // logged.
  struct Case {
    const char* name;
    std::optional<Behaviour> step;  // none: the simulator's own answer
    std::uint32_t rt;
    std::uint32_t broadcast;
    bool warned;
  };
  const unsigned simRt = sim().rtPort().port();
  // Ports come from an object reply, and each member is checked alone: it must be a whole number
  // from 1 to 65535, integral reals included. A non-object reply keeps both earlier ports without
  // a warning, and an object with neither member gives 1337 and 1338. A bad member keeps its
  // earlier port and logs a warning; e.g. rt "x" with broadcast 1500 ends with 2001 and 1500.
  const Case cases[] = {
      {"served", std::nullopt, simRt, 1338, false},
      {"both named", Behaviour::reply(parseJson(R"({"rt":1400,"broadcast":1500})")), 1400, 1500, false},
      {"both absent", Behaviour::reply(Json::Value(Json::objectValue)), 1337, 1338, false},
      {"integer reply", Behaviour::reply(5), 2001, 2002, false},
      {"without the key", Behaviour::wrongKind(), 2001, 2002, false},
      {"text port", Behaviour::reply(parseJson(R"({"rt":"x","broadcast":1500})")), 2001, 1500, true},
      {"too large", Behaviour::reply(parseJson(R"({"rt":70000,"broadcast":65536})")), 2001, 2002, true},
      {"zero", Behaviour::reply(parseJson(R"({"rt":0,"broadcast":-1})")), 2001, 2002, true},
      {"integral reals", Behaviour::reply(parseJson(R"({"rt":1400.0,"broadcast":1.5e3})")), 1400, 1500, false},
      {"real with a fraction", Behaviour::reply(parseJson(R"({"rt":1400.0,"broadcast":1500.5})")), 1400, 2002, true},
      {"integral reals out of range", Behaviour::reply(parseJson(R"({"rt":70000.0,"broadcast":0.0})")), 2001, 2002,
       true},
      {"null and flag", Behaviour::reply(parseJson(R"({"rt":null,"broadcast":true})")), 2001, 2002, true},
      {"highest", Behaviour::reply(parseJson(R"({"rt":65535,"broadcast":1})")), 65535, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripted once, so a row without a step meets the simulator's normal reply.
    if (c.step) command().script(Form::get, "eci.port", c.step->times(1));
    // Log length before this row, so the warning search starts past earlier rows' lines.
    const std::size_t logged = captured.text().size();
    Impl impl(quick);
    // The ports of an earlier connection.
    impl.rtPort = 2001;
    impl.broadcastPort = 2002;
    ASSERT_EQ(connectOutcome(impl, address()), "ok");
    EXPECT_EQ(impl.rtPort, c.rt);
    EXPECT_EQ(impl.broadcastPort, c.broadcast);
    // The real-time service is addressed at the chosen rt port.
    EXPECT_EQ(static_cast<std::uint32_t>(impl.rtService->port()), c.rt);
    EXPECT_EQ(captured.text().find("is not a port", logged) != std::string::npos, c.warned);
  }
}

namespace {

// A request at which the simulator closes or resets the link during connecting.
struct LostCase {
  const char* name;
  Form form;
  const char* key;
  Behaviour step;
};

// Every step after sys.info, each closed and each reset; all must end in 256.
const LostCase kLostCases[] = {
    {"closed at the ports", Form::get, "eci.port", Behaviour::drop()},
    {"reset at the ports", Form::get, "eci.port", Behaviour::reset()},
    {"closed at motion control's reset", Form::command, "move.reset", Behaviour::drop()},
    {"reset at motion control's reset", Form::command, "move.reset", Behaviour::reset()},
    {"closed at the first watch", Form::watch, "move.last_error_with_setting", Behaviour::drop()},
    {"reset at the first watch", Form::watch, "move.last_error_with_setting", Behaviour::reset()},
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class LinkLostDuringTheConnection : public RobotTest, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LinkLostDuringTheConnection, FailsIt) {
  const LostCase& c = GetParam();
  // A watch waits for no reply: the sequence is held after its watches until the link has seen
  // what the simulator did on receiving the first. Installed before any link runs.
  std::atomic<Impl*> current{nullptr};
  // Holds the thread logging "re-watch event" until the link is seen down or no Impl is current,
  // so the failure is noticed before the sequence finishes.
  HoldAtLine hold("re-watch event", [&] {
    const Impl* impl = current.load();
    return impl == nullptr || !impl->service->isConnected();
  });
  command().script(c.form, c.key, c.step.times(1));
  Impl impl;
  // Set only after construction; while it is null the condition holds at once and nothing is held.
  current = &impl;
  EXPECT_EQ(connectOutcome(impl, address()), networkOutcome(256));
  // Cleared while impl still exists: hold outlives impl, and a later matching line would otherwise
  // read a destroyed Impl.
  current = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Steps, LinkLostDuringTheConnection, ::testing::ValuesIn(kLostCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

// A step at which the simulator stays silent or refuses, and the expected code: 263 for a timeout,
// 0 where connecting must succeed.
struct SilentCase {
  const char* name;
  Form form;
  const char* key;
  Behaviour step;
  int code;
};

// Only a reply that refuses keeps the tolerance of the ports and of motion control's reset.
const SilentCase kSilentCases[] = {
    {"silent at the ports", Form::get, "eci.port", Behaviour::silent(), 263},
    {"silent at motion control's reset", Form::command, "move.reset", Behaviour::silent(), 263},
    {"ports refused", Form::get, "eci.port", Behaviour::reply(-1), 0},
    {"reset refused", Form::command, "move.reset", Behaviour::reply(-1), 0},
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class SilentAfterTheSystemInformation : public RobotTest, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentAfterTheSystemInformation, FailsTheConnectionOnlyWhenSilent) {
  const SilentCase& c = GetParam();
  // Long enough that the stop below, which waits for nothing, takes far less on a loaded machine.
  constexpr auto kWait = 2s;
  const auto quick = withRequestWait(kWait);
  command().script(c.form, c.key, c.step.times(1));
  Impl impl(quick);
  const auto began = std::chrono::steady_clock::now();
  bool timedOut = false;
  try {
    // Called directly so a timeout shows as ConnectTimeout; any other exception fails the test.
    impl.reconnect(address(), address(), 1, 7);
  } catch (const velmora::internal::ConnectTimeout&) {
    timedOut = true;
  } catch (const std::exception& e) {
    ADD_FAILURE() << e.what();
  }
  const auto took = std::chrono::steady_clock::now() - began;
  EXPECT_EQ(timedOut, c.code == 263);
  if (timedOut) {
    // One request's wait, not one per step; the link is closed, so nothing more waits.
    EXPECT_GE(took, kWait - 50ms);
    EXPECT_LT(took, 2 * kWait + 3s);
    const auto stopping = std::chrono::steady_clock::now();
    impl.disconnect();
    // Disconnecting after a timeout must not wait out another request.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, kWait);
  }
}

INSTANTIATE_TEST_SUITE_P(Steps, SilentAfterTheSystemInformation, ::testing::ValuesIn(kSilentCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

TEST_F(RobotTest, SetLocalIp) {
  auto impl = connected();
  // An empty address sends no eci.ip request.
  impl->setLocalIp("");
  EXPECT_EQ(received("eci.ip"), 0u);
  // Only the next eci.ip set is refused.
  command().script(Form::set, "eci.ip", Behaviour::reply(-1).times(1));
  try {
    impl->setLocalIp(address());
    ADD_FAILURE() << "refused address accepted";
  } catch (const velmora::NetworkException& e) {
    // The refusal message ends with messageText(14).
    EXPECT_THAT(e.what(), EndsWith(velmora::internal::messageText(14)));
  }
  // A refused address is not stored.
  EXPECT_EQ(impl->localIp, "");
  impl->setLocalIp(address());
  EXPECT_EQ(impl->localIp, address());
  // Both non-empty attempts were sent, and the second carried the address as a JSON string.
  const auto sent = command().log().withKey("eci.ip");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_THAT(sent[1].payload, JsonIs("\"" + address() + "\""));
}

TEST_F(RobotTest, WatchesAgainAfterTheControllerDropsTheLink) {
  LogCapture captured;
  Deliveries safety;
  std::mutex mutex;
  std::vector<bool> states;
  auto impl = connected();
  // Records each state change under a lock, since the test reads states from its own thread while
  // the handler may run on another.
  impl->setUserConnectionHandler([&](bool connected) {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(connected);
  });
  std::error_code ec;
  impl->setEventWatcher(Event::safety, safety.callback(), ec);
  // Waits until the watch request reached the simulator before publishing.
  ASSERT_TRUE(command().log().waitFor(watchOf("safety.event.collision"), 10s));
  // The simulator publishes a topic only to a connection that watches it.
  EXPECT_EQ(command().publish(parseJson(kCollision)), 1);
  ASSERT_TRUE(safety.waitFor(1));

  // The simulator closes the link, and the library reconnects on its own.
  command().dropConnections();
  ASSERT_TRUE(waitUntil(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return states.size() >= 2;
      },
      5s));
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Lost first, then connected again.
    EXPECT_THAT(states, ElementsAre(false, true));
  }
  EXPECT_EQ(impl->connectionState.load(), 1);
  // Count 2: each topic's second watch, sent after the reconnection.
  ASSERT_TRUE(command().log().waitFor(watchOf("safety.event.collision"), 10s, 2));
  EXPECT_TRUE(command().log().waitFor(watchOf("move.last_error_with_setting"), 10s, 2));
  EXPECT_EQ(command().publish(parseJson(kCollision)), 1);
  ASSERT_TRUE(safety.waitFor(2));
  // The re-watch log line lists the events, moveExecution first.
  EXPECT_TRUE(waitUntil([&] { return captured.contains("re-watch event: moveExecution safety "); }, 10s))
      << captured.text();
}

TEST_F(RobotTest, ThrowingConnectionHandlerIsLogged) {
  LogCapture captured;
  auto impl = connected();
  std::atomic<int> calls{0};
  impl->setUserConnectionHandler([&](bool connected) {
    ++calls;
    // Throws a std::exception on the lost call and an int on the reconnect call, covering both log
    // texts.
    if (!connected) throw std::runtime_error("boom");
    throw 1;
  });
  command().dropConnections();
  // The line is written after the handler has thrown: wait for it, not for the call.
  EXPECT_TRUE(waitUntil([&] { return captured.contains("Connection handler throw: non-standard exception"); }, 5s))
      << captured.text();
  EXPECT_TRUE(captured.contains("Connection handler throw: boom")) << captured.text();
  // One call for the drop and one for the reconnection; the throws did not stop the reconnection,
  // as the state shows.
  EXPECT_EQ(calls.load(), 2);
  EXPECT_EQ(impl->connectionState.load(), 1);
}

// Four scopes count eci.pub.stop requests cumulatively: none when the stream never started, and
// one per started stream, whether stopped by disconnect or by the destructor. A second disconnect
// sends none.
TEST_F(RobotTest, StateStreamIsStoppedOnDisconnectAndDestruction) {
  {
    auto impl = connected();
    impl->disconnect();
    impl.reset();
    // Never started, so nothing is stopped.
    EXPECT_EQ(received("eci.pub.stop"), 0u);
  }
  {
    auto impl = connected();
    startStream(*impl);
    impl->disconnect();
    EXPECT_EQ(received("eci.pub.stop"), 1u);
    EXPECT_FALSE(impl->receiver->isReceiving());
    EXPECT_FALSE(impl->receiver->isOpen());
    // A second disconnect and the destruction send no further stop.
    impl->disconnect();
    impl.reset();
    EXPECT_EQ(received("eci.pub.stop"), 1u);
  }
  {
    auto impl = connected();
    startStream(*impl);
    // Destruction alone stops a started stream.
    impl.reset();
    EXPECT_EQ(received("eci.pub.stop"), 2u);
  }
  {
    // A silent controller holds the destructor no longer than the request's wait.
    const auto quick = withRequestWait(kSilentRequestWait);
    command().script(Form::command, "eci.pub.stop", Behaviour::silent().times(1));
    auto impl = connected(quick);
    startStream(*impl);
    const auto start = std::chrono::steady_clock::now();
    impl.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSilentRequestWait + 2s);
    EXPECT_EQ(received("eci.pub.stop"), 3u);
  }
}

TEST_F(RobotTest, LinkOutlivesTheImplementation) {
  Deliveries safety;
  std::atomic<int> handlerCalls{0};
  std::shared_ptr<velmora::internal::XService> link;
  {
    auto impl = connected();
    impl->setUserConnectionHandler([&](bool) { ++handlerCalls; });
    std::error_code ec;
    impl->setEventWatcher(Event::safety, safety.callback(), ec);
    ASSERT_TRUE(command().log().waitFor(watchOf("safety.event.collision"), 10s));
    // A copy of the service pointer keeps the link alive after the Impl is destroyed.
    link = impl->service;
  }
  const int calls = handlerCalls.load();
  // A request answered after the notification shows the link has dispatched it.
  auto settle = [&] {
    Json::Value out;
    std::error_code ec;
    link->getValue("sys.info", Json::Value(), out, ec);
    EXPECT_FALSE(ec);
  };
  // 1: the surviving link received it.
  EXPECT_EQ(command().notify(parseJson(kCollision)), 1);
  settle();
  command().dropConnections();
  // The link reconnects on its own after the drop, shown by a second accepted connection.
  ASSERT_TRUE(waitUntil([&] { return command().acceptCount() == 2 && link->isConnected(); }, 5s));
  EXPECT_EQ(command().notify(parseJson(kCollision)), 1);
  settle();
  // Neither a delivery nor the connection handler ran for an Impl that no longer exists.
  EXPECT_EQ(velmora::internal::runningEventDeliveries(), 0);
  EXPECT_EQ(safety.count.load(), 0);
  EXPECT_EQ(handlerCalls.load(), calls);
  link.reset();
}

// One message carrying two topics must reach both motion control's watcher and the safety watcher.
TEST_F(RobotTest, BundledNotificationReachesMotionControlAndTheWatcher) {
  Deliveries motion;
  Deliveries safety;
  auto impl = connected();
  std::error_code ec;
  // No error once connected, since motion control now exists.
  impl->setEventWatcher(Event::moveExecution, motion.callback(), ec);
  EXPECT_FALSE(ec);
  impl->setEventWatcher(Event::safety, safety.callback(), ec);
  ASSERT_TRUE(command().log().waitFor(watchOf("safety.event.collision"), 10s));
  EXPECT_EQ(command().publish(parseJson(R"({"move.last_error_with_setting":{"error":0,"data":)"
                                        R"({"id":"j#5","point":0,"msg":"finish:0"}},"safety.event.collision":true})")),
            1);
  EXPECT_TRUE(motion.waitFor(1));
  EXPECT_TRUE(safety.waitFor(1));
}

TEST_F(RobotTest, TwoRobotsForOneController) {
  auto first = connected();
  auto second = connected();
  EXPECT_EQ(first->connectionState.load(), 1);
  EXPECT_EQ(second->connectionState.load(), 1);
  // One robot log per controller, shared.
  EXPECT_EQ(first->service->logger(), second->service->logger());
  EXPECT_EQ(first->service->logger()->name(), "VELSIM0000000001");
  first.reset();
  auto third = connected();
  // The logger outlives the first robot while the second still uses it, and the third gets the
  // same one.
  EXPECT_EQ(third->service->logger(), second->service->logger());
  // Reconnecting restarts motion control's threads instead of building another.
  auto* motion = third->motionControl.get();
  // Reconnects a robot that is already connected.
  third->reconnect(address(), address(), 1, 7);
  EXPECT_EQ(third->motionControl.get(), motion);
  EXPECT_TRUE(motion->threadsRunning());
}
