#include <gmock/gmock.h>
#include <velmora/exception.h>
#include <velmora/upgrade.h>

#include <atomic>
#include <thread>

#include "common/case_name.h"
#include "support/process_stats.h"
#include "upgrade/upgrade_assembly.h"
#include "upgrade/upgrade_fixture.h"
#include "velmora_sim/upgrade_md5.h"

using velmora::BaseUpgrade;
using velmora::internal::UpgradeAssembly;
using velmora_sim::UpgradeFrame;
using velmora_sim::UpgradeReply;
using velmora_sim::upgradeFrame;
using velmora_sim::upgradeFrameHeader;
using namespace std::chrono_literals;

namespace {

Json::Value transfer(const Json::Value& ok) {
  Json::Value v(Json::objectValue);
  v["s"]["file_transfer"] = ok;
  return v;
}

Json::Value upgraded(const char* word) {
  Json::Value v(Json::objectValue);
  v["upgrade"] = word;
  return v;
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t);
}

}  // namespace

TEST_F(UpgradeTest, OneMebibytePackageArrivesWholeAndEitherReplyOrderSucceeds) {
  const std::string bytes = writePackage("package.zip", 1 << 20);
  std::size_t frames = 0;
  for (const bool upgradeFirst : {false, true}) {
    service().onPackage([upgradeFirst](const UpgradeFrame& f) {
      UpgradeReply r;
      if (upgradeFirst) return r.json(upgraded("ok")).pause(30ms).json(transfer(f.digestMatches));
      return r.json(transfer(f.digestMatches)).pause(30ms).json(upgraded("ok"));
    });
    BaseUpgrade client = connected();
    std::error_code ec;
    client.upgrade(path("package.zip"), ec);
    EXPECT_EQ(ec.value(), 0) << "upgrade reply first: " << upgradeFirst;
    const auto frame = service().waitForFrame(++frames, 10s);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, 1);
    EXPECT_EQ(frame->reserved, 0);
    EXPECT_EQ(frame->payload.size(), 41u + bytes.size());
    EXPECT_EQ(frame->name, "./upgrade/orvane.zip");
    EXPECT_TRUE(frame->digestMatches);
    EXPECT_TRUE(frame->file() == bytes);
  }
}

TEST_F(UpgradeTest, PackageFrameIsByteExact) {
  std::ofstream(path("abc")) << "abc";
  BaseUpgrade client = connected();
  std::error_code ec;
  client.upgrade(path("abc"), ec);
  EXPECT_EQ(ec.value(), 0);
  const auto frame = service().waitForFrame(1, 10s);
  ASSERT_TRUE(frame);
  using namespace std::string_literals;
  const std::string expected =
      "\0\0\0"
      "\x90\x01\x50\x98\x3c\xd2\x4f\xb0\xd6\x96\x3f\x7d\x28\xe1\x7f\x72"
      "\x00\x14"
      "./upgrade/orvane.zip"
      "abc"s;
  EXPECT_EQ(frame->payload, expected);
  EXPECT_EQ(velmora_sim::md5Digest("abc"), frame->digest);
}

namespace {

// Far beyond any exchange on a busy machine: a call that took this long waited for a reply
// instead of judging the ones it had.
constexpr std::chrono::milliseconds kPatient = 60s;
// The second wait of the one case that runs into it.
constexpr std::chrono::milliseconds kSecondWait = 1000ms;

struct ReplyCase {
  const char* name;
  UpgradeReply reply;
  int code;
  bool waitsOutTheSecondReply;  // ends at the second wait; every other case at a reply
};

const std::string okS = velmora_sim::upgradeJsonFrame(transfer(true));
const std::string okU = velmora_sim::upgradeJsonFrame(upgraded("ok"));
const std::string split = velmora_sim::upgradeRecords(okS + okU);

const ReplyCase kReplyCases[] = {
    {"both replies in one record", UpgradeReply().records(okS + okU), 0, false},
    {"each reply in records of 3 bytes", UpgradeReply().records(okS, 3).records(okU, 3), 0, false},
    {"a record split over writes", UpgradeReply().raw(split.substr(0, 5)).pause(50ms).raw(split.substr(5)), 0, false},
    {"close right after both replies", UpgradeReply().json(transfer(true)).json(upgraded("ok")).close(), 0, false},
    {"transfer refused", UpgradeReply().json(transfer(false)), 268, false},
    {"transfer confirmed by a text", UpgradeReply().json(transfer("yes")), 268, false},
    {"upgrade failed first", UpgradeReply().json(upgraded("fail")), 269, false},
    {"upgrade failed second", UpgradeReply().json(transfer(true)).json(upgraded("fail")), 269, false},
    {"reply not an object", UpgradeReply().json(Json::Value(Json::arrayValue)), -257, false},
    {"reply not JSON", UpgradeReply().records(upgradeFrame(2, "{\"s\":")), -257, false},
    {"the same reply twice", UpgradeReply().json(transfer(true)).json(transfer(true)), -257, false},
    {"payload length 0", UpgradeReply().records(upgradeFrameHeader(0, 2)), -257, false},
    {"payload length 1", UpgradeReply().records(upgradeFrame(2, "{")), -257, false},
    {"payload length 5", UpgradeReply().records(upgradeFrame(2, "{\"s\":")), -257, false},
    {"payload length 2^32-1", UpgradeReply().records(upgradeFrameHeader(0xFFFFFFFFu, 2) + "{}"), -257, false},
    {"replies of other types",
     UpgradeReply().records(upgradeFrame(1, "{\"s\":{\"file_transfer\":true}}\n") +
                            upgradeFrame(7, "{\"upgrade\":\"ok\"}\n")),
     0, false},
    {"package type, not JSON", UpgradeReply().records(upgradeFrame(1, "{\"s\":")), -257, false},
    {"no second reply", UpgradeReply().json(transfer(true)), 263, true},
    {"closed after the first reply", UpgradeReply().json(transfer(true)).close(), 256, false},
};

void PrintTo(const ReplyCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class UpgradeReplies : public UpgradeTest, public ::testing::WithParamInterface<ReplyCase> {};

// Each reply is judged as it arrives: with waits far longer than any exchange, a verdict that
// comes well within them came from the replies, not from a wait running out. The one case that
// must run into the second wait gets a short one, and ends at it, not at the first.
TEST_P(UpgradeReplies, AreEachJudgedAsTheyArrive) {
  const ReplyCase& c = GetParam();
  auto waits = shortWaits();
  waits.firstReplyTimeout = kPatient;
  waits.secondReplyTimeout = c.waitsOutTheSecondReply ? kSecondWait : kPatient;
  std::ofstream(path("p")) << "package";
  service().onPackage([&c](const UpgradeFrame&) { return c.reply; });
  BaseUpgrade client = connected(waits);
  std::error_code ec;
  const auto began = std::chrono::steady_clock::now();
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), c.code) << c.name;
  EXPECT_LT(since(began), kPatient / 2) << c.name;
  if (c.waitsOutTheSecondReply) {
    EXPECT_GE(since(began), kSecondWait) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Replies, UpgradeReplies, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// A reply that cannot be read ends the call, not the link: the next call runs on the same
// connection, whatever type byte the unreadable reply carried.
TEST_F(UpgradeTest, AnUnreadableReplyIsConsumedAndTheLinkKept) {
  using velmora_sim::upgradeFrame;
  using velmora_sim::upgradeFrameHeader;
  const struct {
    const char* name;
    std::string frame;
  } cases[] = {
      {"not JSON, package type", upgradeFrame(1, "{\"s\":")},
      {"not an object, type 0", upgradeFrame(0, "[1]")},
      {"empty, type 255", upgradeFrameHeader(0, 255)},
  };
  std::ofstream(path("p")) << "package";
  BaseUpgrade client = connected();
  ASSERT_TRUE(service().waitForOpenConnections(1, 10s));
  std::size_t frames = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service().onPackage([&c](const UpgradeFrame&) { return UpgradeReply().records(c.frame); });
    std::error_code ec;
    client.upgrade(path("p"), ec);
    EXPECT_EQ(ec.value(), -257);
    service().onPackage({});
    client.upgrade(path("p"), ec);
    EXPECT_EQ(ec.value(), 0) << "the link still works";
    const auto first = service().waitForFrame(++frames, 10s);
    const auto second = service().waitForFrame(++frames, 10s);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->connection, second->connection);
    EXPECT_TRUE(second->digestMatches);
  }
  EXPECT_EQ(service().acceptCount(), 1);
}

TEST_F(UpgradeTest, RepliesThatArrivedBeforeThePackageAreNotItsAnswer) {
  std::ofstream(path("p")) << "package";
  BaseUpgrade client = connected();
  ASSERT_TRUE(service().waitForOpenConnections(1, 10s));
  const std::string early = velmora_sim::upgradeRecords(velmora_sim::upgradeJsonFrame(upgraded("fail")));
  service().latestConnection()->sendRaw(early);
  // Arrived: the link holds the reply's bytes before the call starts.
  ASSERT_TRUE(waitUntil([&] { return UpgradeAssembly::heldBytes(client) > 0; }, 10s));
  std::error_code ec;
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), 0);
}

TEST_F(UpgradeTest, UnreadableEmptyOrUnsentPackagesSendNothing) {
  std::ofstream(path("empty"));
  BaseUpgrade connected = this->connected();
  BaseUpgrade unconnected;
  const struct {
    BaseUpgrade* client;
    std::string file;
    int code;
  } cases[] = {
      {&connected, path("missing"), -280},
      {&connected, path(""), -280},  // the folder itself
      {&connected, path("empty"), -281},
      {&unconnected, path("empty"), 256},
  };
  for (const auto& c : cases) {
    std::error_code ec;
    c.client->upgrade(c.file, ec);
    EXPECT_EQ(ec.value(), c.code) << c.file;
  }
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(service().received().empty());
}

TEST_F(UpgradeTest, ASecondCallWhileOneRunsIsRefusedAtOnce) {
  std::ofstream(path("p")) << "package";
  // The running call's replies are held back until the other calls were refused: it is still
  // running when they come, however long they take to come.
  service().onPackage([](const UpgradeFrame&) { return UpgradeReply(); });
  // Long enough for the other calls on a busy machine, short enough for the call that gets none.
  auto waits = shortWaits();
  waits.firstReplyTimeout = 3000ms;
  BaseUpgrade client = connected(waits);
  std::error_code first;
  std::thread running([&] { client.upgrade(path("p"), first); });
  ASSERT_TRUE(service().waitForFrame(1, 10s));
  std::error_code ec;
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), -320);
  client.exportBackup(path("b"), {}, ec);
  EXPECT_EQ(ec.value(), -320);
  client.connect(ec);
  EXPECT_EQ(ec.value(), -320);
  service().latestConnection()->sendRaw(velmora_sim::upgradeRecords(velmora_sim::upgradeJsonFrame(transfer(true)) +
                                                                    velmora_sim::upgradeJsonFrame(upgraded("ok"))));
  running.join();
  EXPECT_EQ(first.value(), 0);

  // A call that timed out leaves the object free for the next one (its link ended with it).
  service().onPackage([](const UpgradeFrame&) { return UpgradeReply(); });
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), 263);
  service().onPackage(nullptr);
  client.connect(ec);
  EXPECT_EQ(ec.value(), 0);
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), 0);
}

TEST_F(UpgradeTest, ConnectingReportsRefusedAndEmptyAddresses) {
  std::error_code ec;
  BaseUpgrade unset;
  unset.connect(ec);
  EXPECT_EQ(ec.value(), 256) << "an empty address never reaches a default host";
  EXPECT_THROW(BaseUpgrade(std::string()), velmora::NetworkException);

  service().refuse(true);
  EXPECT_THROW(BaseUpgrade{address()}, velmora::NetworkException);
  BaseUpgrade client;
  EXPECT_THROW(client.connect(address()), velmora::NetworkException);
  client.connect(ec);
  EXPECT_EQ(ec.value(), 256);
  service().refuse(false);
  client.connect(ec);
  EXPECT_EQ(ec.value(), 0);
  client.connect(ec);  // the first link is closed, not leaked
  EXPECT_EQ(ec.value(), 0);
  EXPECT_TRUE(service().waitForOpenConnections(1, 10s));
  EXPECT_EQ(service().acceptCount(), 2);
}

namespace {

struct LateCase {
  const char* name;
  UpgradeReply ended;  // the first reply, which ends the call
  int endedCode;
  std::string late;  // the controller's second reply to it, sent once the call has ended
  UpgradeReply next;
  int nextCode;
};

const auto accept = UpgradeReply().json(transfer(true)).json(upgraded("ok"));
const auto refuse = UpgradeReply().json(transfer(false)).pause(100ms).json(upgraded("fail"));
const std::string lateFailure = velmora_sim::upgradeRecords(velmora_sim::upgradeJsonFrame(upgraded("fail")));
const std::string lateConfirmation = velmora_sim::upgradeRecords(velmora_sim::upgradeJsonFrame(transfer(true)));
const std::string lateSuccess = velmora_sim::upgradeRecords(velmora_sim::upgradeJsonFrame(upgraded("ok")));

const LateCase kLateCases[] = {
    {"transfer refused, then a late failure; next accepted", UpgradeReply().json(transfer(false)), 268, lateFailure,
     accept, 0},
    {"upgrade failed, then a late confirmation; next refused", UpgradeReply().json(upgraded("fail")), 269,
     lateConfirmation, refuse, 268},
    {"an unreadable first reply, then a late success; next refused", UpgradeReply().records(upgradeFrame(0, "[1]")),
     -257, lateSuccess, refuse, 268},
    {"a refusal whose second reply never comes; next accepted", UpgradeReply().json(transfer(false)), 268, "", accept,
     0},
};

void PrintTo(const LateCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class LateSecondReply : public UpgradeTest, public ::testing::WithParamInterface<LateCase> {};

// A call that ends at a refusal leaves the controller's second reply on its way; arriving while
// the next call begins, it must not be taken as that call's verdict. The order is forced: the
// simulator answers the first package with its first reply only, and the test sends the late
// second reply on the same connection once the call has returned, before the next call starts,
// so the stale reply is always ahead of the next call's own replies on the stream.
TEST_P(LateSecondReply, OfAnEarlierExchangeIsNeverTheNextCallsVerdict) {
  const LateCase& c = GetParam();
  auto waits = shortWaits();
  waits.secondReplyTimeout = 2500ms;  // how long the next call looks out for the stale reply
  std::ofstream(path("p")) << "package";
  BaseUpgrade client = connected(waits);
  service().onPackage([&c](const UpgradeFrame&) { return c.ended; });
  std::error_code ec;
  const auto began = std::chrono::steady_clock::now();
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), c.endedCode);
  EXPECT_LT(since(began), waits.secondReplyTimeout) << "the verdict comes at the first reply";
  if (!c.late.empty()) {
    ASSERT_TRUE(service().waitForOpenConnections(1, 10s));
    service().latestConnection()->sendRaw(c.late);
  }
  service().onPackage([&c](const UpgradeFrame&) { return c.next; });
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), c.nextCode);
  service().onPackage({});
  client.upgrade(path("p"), ec);
  EXPECT_EQ(ec.value(), 0) << "the stream is in step after both";
}

INSTANTIATE_TEST_SUITE_P(Exchanges, LateSecondReply, ::testing::ValuesIn(kLateCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

namespace {

struct TimeOutCase {
  const char* name;
  bool exports;  // an export, else an upgrade
  std::chrono::milliseconds first;
  std::chrono::milliseconds second;
  int code;
};

// Each wait is 1 s; the part that comes late comes 1.5 s after the one before it.
const TimeOutCase kTimeOutCases[] = {
    {"upgrade, its first reply late", false, 1500ms, 0ms, 263},
    {"upgrade, its second reply late", false, 0ms, 1500ms, 263},
    {"export, its reply late", true, 1500ms, 0ms, 263},
    {"export, its file late", true, 0ms, 1500ms, 270},
};

void PrintTo(const TimeOutCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class TimedOutExchange : public UpgradeTest, public ::testing::WithParamInterface<TimeOutCase> {};

// An exchange that ended with a time-out leaves nothing behind on the link: its late replies and
// file would be the next call's verdict (a refused package's for an accepted one, an earlier
// backup stored as the next). The link ends with it; after `connect` the next call's answer is
// its own.
TEST_P(TimedOutExchange, EndsTheLinkSoNoLateAnswerIsTheNextCalls) {
  const TimeOutCase& c = GetParam();
  auto waits = shortWaits();
  waits.firstReplyTimeout = waits.secondReplyTimeout = waits.exportReplyTimeout = 1000ms;
  waits.backupFirstTimeout = waits.backupMoreTimeout = 1000ms;
  std::ofstream(path("p")) << "package";
  BaseUpgrade client = connected(waits);
  service().onPackage([&c](const UpgradeFrame&) {
    return UpgradeReply().pause(c.first).json(transfer(true)).pause(c.second).json(upgraded("fail"));
  });
  service().onRequest([&c](const UpgradeFrame& f) {
    return UpgradeReply()
        .pause(c.first)
        .json(velmora_sim::UpgradeService::exportReply(f.json))
        .pause(c.second)
        .records(velmora_sim::UpgradeService::backupFrame("the earlier backup"));
  });
  const auto call = [&](std::error_code& ec) {
    if (c.exports) {
      client.exportBackup(path("b"), {velmora::BackupItem::systemLog}, ec);
    } else {
      client.upgrade(path("p"), ec);
    }
  };
  std::error_code ec;
  call(ec);
  EXPECT_EQ(ec.value(), c.code);
  const std::size_t frames = service().received().size();

  service().onPackage({});
  service().setBackupFile("the next backup");
  service().onRequest({});
  call(ec);
  EXPECT_EQ(ec.value(), 256) << "the link ended with the exchange";
  client.connect(ec);
  ASSERT_EQ(ec.value(), 0);
  call(ec);
  EXPECT_EQ(ec.value(), 0);
  if (c.exports) {
    EXPECT_EQ(readFile(path("b")), "the next backup");
  }
  EXPECT_EQ(service().received().size(), frames + 1) << "nothing was sent on the ended link";
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, TimedOutExchange, ::testing::ValuesIn(kTimeOutCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace
