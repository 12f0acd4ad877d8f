/*
 * Tests the simulator's command service through raw TCP clients. Each key of a request gets the
 * default reply for its form unless a script or handler takes it. Scripted steps for a key are
 * consumed in the order given, then fall back to a handler or the default. Every received key and
 * every non-request message goes into a log. The service can push notifications to all
 * connections, drop them, and refuse new ones. The file service cuts incoming bytes into transfers
 * of the armed lengths and answers each with its verdict. Behind `VELMORA_SIM_PROGRAM`, the
 * simulator is also run as a separate program and driven by hand-typed requests and by the
 * library's robot and upgrade clients.
 */
#include <gmock/gmock.h>

#include <json/value.h>

#include <thread>

#include "support/process_stats.h"
#include "support/raw_client.h"
#include "support/sim_fixture.h"

using velmora_sim::Behaviour;
using velmora_sim::Form;
using velmora_sim::Verdict;
using namespace std::chrono_literals;

namespace {

class SimulatorTest : public SimTest {
 protected:
  // Sends one request and returns the reply's text (without its carriage return), or "" when
  // none came within `wait`.
  std::string ask(RawClient& client, const std::string& request, std::chrono::milliseconds wait = 10s) {
    EXPECT_TRUE(client.send(request + "\r"));
    return client.readMessage(wait).value_or("");
  }
};

}  // namespace

// Default replies: a command or set answers 0 for each key, a get answers null for each key, a
// watch echoes its flags, and the request's id is echoed whether it is a number or a string.
TEST_F(SimulatorTest, MirrorsEachFormWithItsDefaultAndLogsEveryKey) {
  RawClient client(address(), 6666);
  ASSERT_TRUE(client.connected());
  const std::vector<std::pair<std::string, std::string>> exchanges = {
      {R"({"c":{"sys.power.on":null},"id":1})", R"({"c":{"sys.power.on":0},"id":1})"},
      {R"({"id":2,"s":{"eci.ip":"10.0.0.2"}})", R"({"id":2,"s":{"eci.ip":0}})"},
      {R"({"g":{"a":1,"b":[2]},"id":3})", R"({"g":{"a":null,"b":null},"id":3})"},
      {R"({"id":4,"w":{"safety.event.collision":false}})", R"({"id":4,"w":{"safety.event.collision":false}})"},
      {R"({"c":{"move.append":{"x":1}},"id":"cmd-7"})", R"({"c":{"move.append":0},"id":"cmd-7"})"},
  };
  for (const auto& [request, reply] : exchanges) EXPECT_EQ(ask(client, request), reply) << request;

  // Messages that are not requests are logged and not answered.
  EXPECT_EQ(ask(client, "not json", 100ms), "");
  // Valid JSON whose form value is not an object is treated as a non-request too.
  EXPECT_EQ(ask(client, R"({"c":5,"id":9})", 100ms), "");

  const auto log = command().log().all();
  // Eight entries, one per key plus one per non-request: power.on, eci.ip, a and b, the watch,
  // move.append, "not json", and the `"c":5` message.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[2].form, Form::get);
  EXPECT_EQ(log[2].key, "a");
  EXPECT_EQ(log[3].key, "b");
  // The logged payload is the key's own value, here b's array [2].
  EXPECT_EQ(log[3].payload[0].asInt(), 2);
  EXPECT_EQ(log[3].id.asInt(), 3);
  EXPECT_EQ(log[4].form, Form::watch);
  EXPECT_EQ(log[5].id.asString(), "cmd-7");
  EXPECT_EQ(log[6].form, Form::other);
  // The raw text keeps its terminating carriage return.
  EXPECT_EQ(log[6].raw, "not json\r");
  EXPECT_EQ(log[7].key, "");
  // A request with no key is logged with an empty key and the form's whole value as its payload.
  EXPECT_EQ(log[7].payload.asInt(), 5);
  // Connections are numbered from 1, and all of these came over the single client.
  for (const auto& r : log) EXPECT_EQ(r.connection, 1);
}

TEST_F(SimulatorTest, ScriptedStepsApplyInOrderThenFallBack) {
  // A script registered with a form applies only to that form, here a set of `eci.ip`.
  command().script(Form::set, "eci.ip", Behaviour::reply(-4).times(1));
  // The four `k` steps register without a form and each is used once, in registration order, by
  // the gets below.
  command().script("k", Behaviour::silent().times(1));
  command().script("k", Behaviour::wrongKind().times(1));
  command().script("k", Behaviour::message(Json::Value("bare")).times(1));
  command().script("k", Behaviour::reply("late").after(150ms).times(1));
  // The handler takes over only after every scripted step for `k` has been used up; it echoes the
  // payload.
  command().handle(Form::get, "k", [](velmora_sim::Exchange& x) { x.reply(x.request().payload); });
  RawClient client(address(), 6666);
  EXPECT_EQ(ask(client, R"({"id":1,"s":{"eci.ip":"x"}})"), R"({"id":1,"s":{"eci.ip":-4}})");
  // With the one scripted step used up, `eci.ip` goes back to the default 0.
  EXPECT_EQ(ask(client, R"({"id":2,"s":{"eci.ip":"x"}})"), R"({"id":2,"s":{"eci.ip":0}})");
  // The silent step sends nothing, so only the short wait can show it.
  EXPECT_EQ(ask(client, R"({"g":{"k":1},"id":3})", 150ms), "");
  // `wrongKind` puts a string where the form's object belongs, for testing a client's handling of
  // malformed replies.
  EXPECT_EQ(ask(client, R"({"g":{"k":1},"id":4})"), R"({"g":"wrong kind","id":4})");
  // `message` sends its JSON value alone, with no form or id around it.
  EXPECT_EQ(ask(client, R"({"g":{"k":1},"id":5})"), R"("bare")");
  const auto sent = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(client, R"({"g":{"k":1},"id":6})"), R"({"g":{"k":"late"},"id":6})");
  // The delay was 150 ms; allowing 140 ms absorbs timer and clock granularity while still showing
  // that `after` held the reply back.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 140ms);
  // All four steps are consumed, so this get reaches the handler and gets its payload 7 back.
  EXPECT_EQ(ask(client, R"({"g":{"k":7},"id":7})"), R"({"g":{"k":7},"id":7})");
  EXPECT_THAT(command().unusedSteps(), ::testing::IsEmpty());

  command().script("never", Behaviour::drop().times(2));
  // An unconsumed step is listed with its key, behaviour and remaining count; `times(2)` shows as
  // x2.
  EXPECT_THAT(command().unusedSteps(), ::testing::ElementsAre("* never: drop x2"));
  // Drops the unconsumed drop step before the test ends.
  command().clearScripts();
}

TEST_F(SimulatorTest, DropsRefusesAndPushesNotificationsToEveryConnection) {
  command().script("bye", Behaviour::drop().times(1));
  RawClient first(address(), 6666);
  RawClient second(address(), 6666);
  // `notify` reaches only the connections already accepted, so both must be registered first.
  ASSERT_TRUE(command().waitForOpenConnections(2, 10s));
  Json::Value topics;
  topics["safety.event.collision"]["joint"] = 3;
  // The count is the number of connections written to. Notifications carry id 1, as the expected
  // texts show.
  EXPECT_EQ(command().notify(topics), 2);
  EXPECT_EQ(first.readMessage(10s).value_or(""), R"({"id":1,"n":{"safety.event.collision":{"joint":3}}})");
  EXPECT_EQ(second.readMessage(10s).value_or(""), R"({"id":1,"n":{"safety.event.collision":{"joint":3}}})");

  // The scripted drop closes the connection that sent `bye` instead of replying.
  first.send("{\"c\":{\"bye\":null},\"id\":1}\r");
  EXPECT_TRUE(first.waitClosed(10s));
  // After the drop only `second` is still open.
  EXPECT_TRUE(command().waitForOpenConnections(1, 10s));
  // `dropConnections` closes every open connection from the server side.
  command().dropConnections();
  EXPECT_TRUE(second.waitClosed(10s));

  command().refuse(true);
  // While refusing, a new connection fails outright rather than being accepted and closed.
  EXPECT_FALSE(RawClient(address(), 6666).connected());
  command().refuse(false);
  EXPECT_TRUE(RawClient(address(), 6666).connected());
  // Three accepts, from `first`, `second` and the connection after refusal ends; the refused
  // attempt is not counted.
  EXPECT_TRUE(waitUntil([&] { return command().acceptCount() == 3; }, 10s));
}

TEST_F(SimulatorTest, FileServiceCutsArmedTransfersAndAnswersTheirVerdicts) {
  RawClient client(address(), 7777);
  // Bytes arriving with no transfer armed are counted as stray, not kept as a file.
  ASSERT_TRUE(client.send("stray"));
  ASSERT_TRUE(waitUntil([&] { return files().strayBytes() == 5; }, 10s));
  // Expectations are consumed in order, and each one cuts off exactly its length of bytes as one
  // transfer.
  files().expect(3, Verdict::success());
  // A verdict can also be computed from the bytes received; these four bytes lead to error,
  // anything else would close the connection.
  files().expect(4, [](const std::string& bytes) {
    return bytes == std::string("\r\0\n\xff", 4) ? Verdict::error() : Verdict::close();
  });
  // A text verdict is sent as `{"f":"maybe"}` 50 ms after the transfer is complete.
  files().expect(2, Verdict::text("maybe").after(50ms));
  // Two transfers in one write, the third split.
  ASSERT_TRUE(client.send(std::string("abc\r\0\n\xff", 7) + "x"));
  EXPECT_EQ(client.readMessage(10s).value_or(""), R"({"f":"success"})");
  EXPECT_EQ(client.readMessage(10s).value_or(""), R"({"f":"error"})");
  // The second byte completes the 2-byte transfer "xy", and only then is its verdict sent.
  ASSERT_TRUE(client.send("y"));
  EXPECT_EQ(client.readMessage(10s).value_or(""), R"({"f":"maybe"})");
  const auto files = this->files().received();
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[1].bytes, std::string("\r\0\n\xff", 4));
  EXPECT_EQ(files[2].bytes, "xy");
  // All three armed expectations were consumed by the bytes sent.
  EXPECT_EQ(this->files().pendingExpectations(), 0u);
}

#ifdef VELMORA_SIM_PROGRAM
#include <signal.h>

#include <velmora/exception.h>
#include <velmora/robots.h>
#include <velmora/upgrade.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "common/temp_dir.h"
#include "support/child_process.h"
#include "support/json_match.h"
#include "support/loopback.h"

namespace {

// The program with `args` on the test's own address.
std::unique_ptr<ChildProcess> spawnProgram(const std::string& address, std::vector<std::string> args) {
  // The program path and the test's own address always come first, ahead of the caller's options.
  args.insert(args.begin(), {VELMORA_SIM_PROGRAM, "--address", address});
  return std::make_unique<ChildProcess>(std::move(args));
}

// Ctrl-C, then the exit status.
int interrupt(ChildProcess& program) { return program.signalAndWait(SIGINT, 10s); }

// A command connection to the program, once it listens.
std::unique_ptr<RawClient> connectTo(const std::string& address) {
  // Each attempt makes a new client, since a failed connection is not retried on the same object.
  std::unique_ptr<RawClient> client;
  waitUntil(
      [&] {
        // The program may still be starting, so the attempts repeat until it listens or 10 seconds
        // pass.
        client = std::make_unique<RawClient>(address, 6666);
        return client->connected();
      },
      10s);
  // After a timeout, the last unconnected client is returned, so callers assert `connected()`
  // themselves.
  return client;
}

}  // namespace

TEST(SimulatorProgram, HelpPrintsTheOptionsAndExitsZero) {
  // Closed (and the program reaped) on every path.
  std::unique_ptr<FILE, int (*)(FILE*)> out(::popen(VELMORA_SIM_PROGRAM " --help", "r"), ::pclose);
  ASSERT_NE(out, nullptr);
  std::string text;
  char chunk[256];
  while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, out.get())) text.append(chunk, n);
  // `release` hands the stream over so it is closed exactly once, here, where its exit status can
  // be checked.
  EXPECT_EQ(::pclose(out.release()), 0);
  EXPECT_THAT(text, ::testing::HasSubstr("--address"));
  EXPECT_THAT(text, ::testing::HasSubstr("--command-port"));
  EXPECT_THAT(text, ::testing::HasSubstr("--rt-port"));
  EXPECT_THAT(text, ::testing::HasSubstr("--stream-interval-us"));
  EXPECT_THAT(text, ::testing::HasSubstr("--time-scale"));
  // Each class with the type its controller reports, which a wrong class's error ends with.
  for (const auto& arm : velmora_sim::arm::arms()) {
    // Each arm's class must be listed with some parenthesised text and then its controller type in
    // square brackets.
    EXPECT_THAT(text, ::testing::ContainsRegex(std::string(arm.robotClass) + " \\([^)]*\\) \\[" + arm.type + "\\]"));
  }
}

TEST(SimulatorProgram, PacketNumbersNumberTheStampAloneAndLeaveTheArmsValues) {
  using namespace std::chrono_literals;
  const std::string address = testLoopbackAddress();
  // `--packet-numbers` makes the stream's `ts` a running packet count instead of the arm's
  // milliseconds.
  const auto program = spawnProgram(address, {"--packet-numbers"});
  ASSERT_TRUE(program->running());
  ASSERT_TRUE(connectTo(address)->connected());
  velmora::OstraMaxRobot robot(address, address);
  std::error_code ec;
  // Read before streaming starts; the arm never moves, so every packet must carry these same
  // joints.
  const std::vector<double> joints = robot.jointPos(ec);
  ASSERT_FALSE(ec);
  // A 1 ms interval carrying only `q_m`.
  robot.startReceiveRobotState(1ms, {"q_m"});
  std::uint64_t last = 0;
  for (int i = 0; i < 20; ++i) {
    // Spins while `updateRobotState` returns 0, waiting at most 1 s per call.
    while (robot.updateRobotState(1s) == 0) {
    }
    std::uint64_t ts = 0;
    std::vector<double> q;
    ASSERT_EQ(robot.getStateData("ts", ts), 0);
    ASSERT_EQ(robot.getStateData("q_m", q), 0);
    EXPECT_GT(ts, last) << "packets numbered in order";
    // 100000 bounds a packet count reached within 20 packets, separating it from a millisecond
    // stamp.
    EXPECT_LT(ts, 100000u) << "a number, not the arm's milliseconds";
    EXPECT_EQ(q, joints) << "the arm's joints, not the packet number " << ts;
    last = ts;
  }
  robot.stopReceiveRobotState();
  EXPECT_EQ(interrupt(*program), 0);
}

TEST(SimulatorProgram, AnswersAHandTypedRequestAndStopsOnCtrlC) {
  const std::string address = testLoopbackAddress();
  const auto program = spawnProgram(address, {});
  ASSERT_TRUE(program->running());
  const auto client = connectTo(address);
  ASSERT_TRUE(client->connected());
  ASSERT_TRUE(client->send("{\"c\":{\"sys.power.on\":null},\"id\":1}\r"));
  EXPECT_EQ(client->readMessage(10s).value_or(""), R"({"c":{"sys.power.on":0},"id":1})");
  EXPECT_EQ(interrupt(*program), 0);
}

TEST(SimulatorProgram, MovesItsArmAtTheTimeScaleAndReportsWhenTheMotionEnds) {
  const std::string address = testLoopbackAddress();
  // A scale of 0.05 runs the arm at a twentieth of real time, so simulated time passes 20 times
  // faster than wall time.
  const auto program = spawnProgram(address, {"--time-scale", "0.05"});
  ASSERT_TRUE(program->running());
  const auto client = connectTo(address);
  ASSERT_TRUE(client->connected());
  ASSERT_TRUE(client->send("{\"c\":{\"sys.power.on\":null},\"id\":1}\r"));
  EXPECT_EQ(client->readMessage(10s).value_or(""), R"({"c":{"sys.power.on":0},"id":1})");
  // 0.4 rad at 0.4 rad/s: one second of motion, 50 ms here.
  const auto sent = std::chrono::steady_clock::now();
  // Both requests go in one write, each ended by its own carriage return, so the simulator must
  // split them itself.
  ASSERT_TRUE(
      client->send(R"({"c":{"move.j":{"point":[0.5,0.2,0.3,0.4,0.5,0.6,0.7],"traj":{"speed":0.4}}},"id":"absj#0"})"
                   "\r"
                   R"({"c":{"move.continue":0},"id":2})"
                   "\r"));
  EXPECT_EQ(client->readMessage(10s).value_or(""), R"({"c":{"move.j":0},"id":"absj#0"})");
  EXPECT_EQ(client->readMessage(10s).value_or(""), R"({"c":{"move.continue":0},"id":2})");
  // The end of the motion is announced with the move's own id "absj#0", point 0, error 0.
  EXPECT_EQ(
      client->readMessage(10s).value_or(""),
      R"({"id":1,"n":{"move.last_error_with_setting":{"data":{"id":"absj#0","msg":"finish:0","point":0},"error":0}}})");
  // 0.4 rad at 0.4 rad/s is 1 s of simulated motion, 50 ms of wall time at the 0.05 scale; 45 ms
  // allows for clock granularity.
  EXPECT_GE(std::chrono::steady_clock::now() - sent, 45ms) << "not before the motion ended";
  ASSERT_TRUE(client->send("{\"g\":{\"sys.rt.jnt_pos\":null},\"id\":3}\r"));
  EXPECT_THAT(parseJson(client->readMessage(10s).value_or("null"))["g"]["sys.rt.jnt_pos"],
              JsonIs("[0.5, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7]"))
      << "at the target";
  EXPECT_EQ(interrupt(*program), 0);

  // A negative scale makes the program exit with status 2 before it serves anything.
  EXPECT_EQ(spawnProgram(address, {"--time-scale", "-1"})->exitStatus(10s), 2) << "a scale below 0 is refused";
}

TEST(SimulatorProgram, AnswersAsTheArmItIsAskedToBe) {
  const std::string address = testLoopbackAddress();
  // An unknown class name is refused with exit status 2.
  EXPECT_EQ(spawnProgram(address, {"--arm", "Sorn5Robot"})->exitStatus(10s), 2) << "no such class";
  const auto program = spawnProgram(address, {"--arm", "Sorn3Robot"});
  ASSERT_TRUE(program->running());
  const auto client = connectTo(address);
  ASSERT_TRUE(client->connected());
  ASSERT_TRUE(client->send("{\"g\":{\"sys.info\":null},\"id\":1}\r"));
  const Json::Value info = parseJson(client->readMessage(10s).value_or("null"))["g"]["sys.info"];
  // The program answers as the chosen class: three joints and an industrial work type.
  EXPECT_EQ(info["joint_num"], 3);
  EXPECT_EQ(info["work_type"], "industrial");
  EXPECT_EQ(interrupt(*program), 0);
}

TEST(SimulatorProgram, ServesUpgradesAndBackupsWhenAsked) {
  const std::string address = testLoopbackAddress();
  // Upgrades and backups are served only when `--upgrade` is given.
  const auto program = spawnProgram(address, {"--upgrade"});
  ASSERT_TRUE(program->running());
  TempDir dir;
  std::ofstream(dir / "package.zip") << "package bytes";
  velmora::BaseUpgrade client;
  std::error_code ec;
  ASSERT_TRUE(waitUntil(
      [&] {
        // A `NetworkException` means the program is not listening yet, so the connection attempt
        // is repeated.
        try {
          client.connect(address);
          return true;
        } catch (const velmora::NetworkException&) {
          return false;
        }
      },
      10s));
  client.upgrade(dir / "package.zip", ec);
  EXPECT_EQ(ec.value(), 0);
  client.exportBackup(dir / "backup.zip", {velmora::BackupItem::controllerLog}, ec);
  EXPECT_EQ(ec.value(), 0);
  // A backup is only taken to be written when the file has some content.
  EXPECT_FALSE(readFile(dir / "backup.zip").empty());
  EXPECT_EQ(interrupt(*program), 0);
}
#endif
