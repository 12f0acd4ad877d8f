/*
 * Exercises the client's backup export against the simulated controller from end to end. Each
 * parameterized suite takes a table of cases, sets the service's onRequest handler to answer with
 * the case's reply and records, runs exportBackup on a connected client, and checks the error code
 * and what lies at the output path afterwards. The tables cover the request text for each item
 * set, how the export reply's result maps to codes, how the file frame after it is judged as bytes
 * arrive or as a wait runs out, and how the written file replaces, follows or refuses what was at
 * the path. FileSizeLimit makes writes fail as on a full disk.
 */
#include <gmock/gmock.h>
#include <velmora/upgrade.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

#include "common/case_name.h"
#include "upgrade/upgrade_fixture.h"

using velmora::BackupItem;
using velmora::BaseUpgrade;
using velmora_sim::UpgradeFrame;
using velmora_sim::UpgradeReply;
using velmora_sim::UpgradeService;
using velmora_sim::upgradeFilePayload;
using velmora_sim::upgradeFrame;
using velmora_sim::upgradeFrameHeader;
using velmora_sim::upgradeJsonFrame;
using namespace std::chrono_literals;

namespace {

// Builds {"reply":"export","result":{...}} with each pair set on the result:
// exportResult({{"log","ok"}}) gives {"reply":"export","result":{"log":"ok"}}, and a name given
// twice keeps its last value.
Json::Value exportResult(std::initializer_list<std::pair<const char*, Json::Value>> members) {
  Json::Value reply(Json::objectValue);
  reply["reply"] = "export";
  reply["result"] = Json::Value(Json::objectValue);
  for (const auto& [name, value] : members) reply["result"][name] = value;
  return reply;
}

// Files this process writes stop at `bytes`, as on a full disk: a write beyond fails with EFBIG
// (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
 public:
  // Saves the limits as found and lowers only the soft one, so the destructor can restore both.
  // SIGXFSZ is ignored before the limit drops: its default action ends the process, while ignored
  // it leaves the write to fail with EFBIG.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Restores the limit before the handler, so no write can meet the small limit once the default
  // action, which ends the process, is back.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, signal_);
  }
  // Not copyable, so the saved state is restored exactly once.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  // The soft and hard limits as they were before the constructor ran.
  rlimit saved_{};
  // The SIGXFSZ disposition that SIG_IGN replaced, put back by the destructor.
  void (*signal_)(int) = SIG_DFL;
};

// recordSize is the record length UpgradeReply::records cuts the backup frame into.
struct RecordCase {
  const char* name;
  std::size_t recordSize;
};

// With 1-byte records the 3 MiB file alone arrives as 3,145,728 records; with 60 KiB records the
// whole frame takes about 52.
const RecordCase kRecordCases[] = {{"60 KiB records, the first in one write with the reply", 60 * 1024},
                                   {"1-byte records", 1}};

void PrintTo(const RecordCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class BackupRecords : public UpgradeTest, public ::testing::WithParamInterface<RecordCase> {};

// An older 4 MiB backup sits at the path first: a write that kept its tail instead of replacing it
// would leave 1 MiB of 'o' after the 3 MiB and fail the byte-exact comparison.
TEST_P(BackupRecords, ThreeMebibyteBackupIsWrittenByteExact) {
  const RecordCase& c = GetParam();
  // 3 << 20 is 3,145,728 bytes of the fixture's xorshift output, so a byte lost or repeated
  // anywhere shifts everything after it and shows.
  const std::string file = writePackage("source", 3 << 20);
  const std::size_t recordSize = c.recordSize;
  // Each request is answered with the export reply for its own JSON, then the backup frame cut
  // into records of recordSize bytes, captured by value.
  service().onRequest([&file, recordSize](const UpgradeFrame& f) {
    return UpgradeReply()
        .json(UpgradeService::exportReply(f.json))
        .records(UpgradeService::backupFrame(file), recordSize);
  });
  std::ofstream(path("backup.bin")) << std::string(4 << 20, 'o');  // an older, longer backup
  // The controller's own waits: a million one-byte writes may pause longer than the short
  // waits allow on a busy or instrumented build.
  BaseUpgrade client = connected(velmora::internal::UpgradeOptions());
  std::error_code ec;
  client.exportBackup(path("backup.bin"), {BackupItem::robotConfig, BackupItem::controllerLog}, ec);
  EXPECT_EQ(ec.value(), 0) << c.name;
  // EXPECT_TRUE on the comparison keeps a failure from printing two multi-megabyte strings.
  EXPECT_TRUE(readFile(path("backup.bin")) == file) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Records, BackupRecords, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

// One request: the items asked for and the exact payload its frame must carry.
struct ItemsCase {
  std::set<BackupItem> items;
  const char* text;
};

// The items sit in a std::set, which orders them by enum value, so the payload follows that order,
// not the order written here. An empty set still sends an empty export list, and 9, a value
// outside the named items, is sent as an empty string.
const ItemsCase kItemsCases[] = {
    {{}, "{\"export\":[],\"send_file\":true}\n"},
    {{BackupItem::robotConfigWithoutBodyParams, BackupItem::robotConfig},
     "{\"export\":[\"robot_cfg\",\"robot_cfg\",{\"exclude\":[\"local_cfg\"]}],\"send_file\":true}\n"},
    {{BackupItem::sdkRecordPath, BackupItem::customConfig, BackupItem::systemLog, BackupItem::rlProgram,
      BackupItem::backupRlProgram, BackupItem::controllerLog, static_cast<BackupItem>(9)},
     "{\"export\":[\"interactive\",\"log\",\"syslog\",\"project\",\"historical_engineering\",\"sdk_path\",\"\"],"
     "\"send_file\":true}\n"},
};

void PrintTo(const ItemsCase& c, std::ostream* out) { *out << velmora_test::caseName(c.text); }

class BackupRequest : public UpgradeTest, public ::testing::WithParamInterface<ItemsCase> {};

// The request is the first frame the service receives, so n goes to 1; it must be a JSON frame,
// type 2, with the case's text byte for byte, newline included.
TEST_P(BackupRequest, NamesTheItemsInOrder) {
  const ItemsCase& c = GetParam();
  BaseUpgrade client = connected();
  std::size_t n = 0;
  std::error_code ec;
  client.exportBackup(path("b"), c.items, ec);
  EXPECT_EQ(ec.value(), 0) << c.text;
  const auto frame = service().waitForFrame(++n, 10s);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->type, 2);
  EXPECT_EQ(frame->payload, c.text);
}

INSTANTIATE_TEST_SUITE_P(Items, BackupRequest, ::testing::ValuesIn(kItemsCases),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.text); });

// One export reply: its JSON, whether the backup frame follows it, and the code expected.
struct StatusCase {
  const char* name;
  Json::Value reply;
  bool sendsFile;
  int code;
};

void PrintTo(const StatusCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class ExportStatus : public UpgradeTest, public ::testing::WithParamInterface<StatusCase> {
 public:
  // The rows use the fixture's reply helper, so the fixture holds them.
  static std::vector<StatusCase> cases() {
    // An item reported "fail" while the size is "ok" gives 271 and still sends the file; an item
    // value that is not a text counts as no failure. A missing, failed or non-text size gives 270
    // with no file, even when an item failed too, so 270 wins over 271. A reply that is no export
    // answer, or whose result is not an object, gives -257.
    return {
        {"all ok", exportResult({{"log", "ok"}, {"size", "ok"}}), true, 0},
        {"an item failed", exportResult({{"log", "fail"}, {"size", "ok"}}), true, 271},
        {"an item not a text", exportResult({{"log", 5}, {"size", "ok"}}), true, 0},
        {"no size", exportResult({{"log", "ok"}}), false, 270},
        {"size failed", exportResult({{"size", "fail"}}), false, 270},
        {"size failed and an item failed", exportResult({{"size", "fail"}, {"syslog", "fail"}}), false, 270},
        {"size not a text", exportResult({{"size", true}}), false, 270},
        {"another reply", UpgradeTest::object("reply", "import"), false, -257},
        {"result not an object", UpgradeTest::object("reply", "export"), false, -257},
        {"reply not an object", Json::Value("export"), false, -257},
    };
  }
};

// The file must exist exactly when the controller sent one, so a partial backup (271) stays on
// disk while a failed one (270) leaves nothing.
TEST_P(ExportStatus, PutsAFailedBackupBeforeAPartialOne) {
  const StatusCase& c = GetParam();
  const std::string file = "backup bytes";
  const std::string good = UpgradeService::backupFrame(file);
  BaseUpgrade client = connected();
  // c and good are captured by reference; both outlive the export call that runs the handler.
  service().onRequest([&c, &good](const UpgradeFrame&) {
    UpgradeReply r;
    r.json(c.reply);
    if (c.sendsFile) r.records(good);
    return r;
  });
  // Removed first, so the existence check sees only what this call wrote.
  std::filesystem::remove(path("b"));
  std::error_code ec;
  client.exportBackup(path("b"), {BackupItem::controllerLog}, ec);
  EXPECT_EQ(ec.value(), c.code) << c.name;
  EXPECT_EQ(std::filesystem::exists(path("b")), c.sendsFile) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Replies, ExportStatus, ::testing::ValuesIn(ExportStatus::cases()),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

// Which wait of the backup frame a case runs into; every other case ends at what arrives.
enum class RunsOut { none, firstBytes, moreBytes };

// tail holds the writes that follow the export reply; code is the expected result and runsOut the
// one wait the case may exhaust.
struct FrameCase {
  const char* name;
  UpgradeReply tail;
  int code;
  RunsOut runsOut;
};

// Far beyond any exchange on a busy machine: a call that took half of it waited for bytes
// instead of judging the ones it had.
constexpr std::chrono::milliseconds kPatient = 60s;
// The one wait a case runs into.
constexpr std::chrono::milliseconds kShortWait = 500ms;

// All payloads carry the same 1000 bytes: the plain one names backup.zip, wrongDigest passes a
// digest that does not match the file, and longName a 300-byte name.
const std::string file(1000, 'f');
const std::string payload = upgradeFilePayload(file, "backup.zip");
const std::string wrongDigest = upgradeFilePayload(file, "backup.zip", std::string(16, '\x5a'));
const std::string longName = upgradeFilePayload(file, std::string(300, 'n'));
// An empty file with a 10-byte name, then the byte at offset 20 set to 100, so the payload
// announces more name than the 10 bytes after it hold.
const std::string shortOfName = [] {
  std::string text = upgradeFilePayload("", "backup.zip");
  text[20] = 100;  // a name longer than the payload holds
  return text;
}();

// Lengths 0, 1 and 20 are refused though a whole payload follows, and 2^32-1 without waiting for
// that many bytes. (1 << 20) - 5 with a 6-byte header makes a frame of 2^20 + 1 bytes, one over
// the cap the test sets. Types 2 and 3 are protocol errors (-257), not failed backups. Half a
// frame is judged at once when the link closes, otherwise only at the more-bytes wait.
const FrameCase kFrameCases[] = {
    {"a 300-byte name", UpgradeReply().records(upgradeFrame(1, longName)), 0, RunsOut::none},
    {"MD5 mismatch", UpgradeReply().records(upgradeFrame(1, wrongDigest)), 270, RunsOut::none},
    {"payload length 0", UpgradeReply().records(upgradeFrameHeader(0, 1) + payload), 270, RunsOut::none},
    {"payload length 1", UpgradeReply().records(upgradeFrameHeader(1, 1) + payload), 270, RunsOut::none},
    {"payload length 20", UpgradeReply().records(upgradeFrameHeader(20, 1) + payload), 270, RunsOut::none},
    {"payload length 2^32-1", UpgradeReply().records(upgradeFrameHeader(0xFFFFFFFFu, 1) + payload), 270, RunsOut::none},
    {"frame over the cap", UpgradeReply().records(upgradeFrameHeader((1 << 20) - 5, 1) + payload), 270, RunsOut::none},
    {"name beyond the payload", UpgradeReply().records(upgradeFrame(1, shortOfName)), 270, RunsOut::none},
    {"JSON type", UpgradeReply().records(upgradeFrame(2, payload)), -257, RunsOut::none},
    {"type 3", UpgradeReply().records(upgradeFrame(3, payload)), -257, RunsOut::none},
    {"no frame", UpgradeReply(), 270, RunsOut::firstBytes},
    {"half a frame", UpgradeReply().records(upgradeFrame(1, payload).substr(0, 500)), 270, RunsOut::moreBytes},
    {"half a frame, then closed", UpgradeReply().records(upgradeFrame(1, payload).substr(0, 500)).close(), 270,
     RunsOut::none},
};

void PrintTo(const FrameCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class RefusedBackupFrame : public UpgradeTest, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(RefusedBackupFrame, OrOneNotReceivedWritesNoFile) {
  const FrameCase& c = GetParam();
  // Every wait is kPatient except the one the case runs into, which gets kShortWait; the cap of 1
  // << 20 bytes is what "frame over the cap" exceeds.
  auto limits = shortWaits();
  limits.backupCap = 1 << 20;
  limits.exportReplyTimeout = kPatient;
  limits.backupFirstTimeout = c.runsOut == RunsOut::firstBytes ? kShortWait : kPatient;
  limits.backupMoreTimeout = c.runsOut == RunsOut::moreBytes ? kShortWait : kPatient;
  service().onRequest([&c](const UpgradeFrame& f) {
    UpgradeReply r;
    r.json(UpgradeService::exportReply(f.json));
    // The export reply depends on the request's JSON, so it is built here and the case's tail is
    // replayed after it write by write, keeping the close of its last write.
    for (const auto& w : c.tail.writes()) r.raw(w.bytes);
    if (!c.tail.writes().empty() && c.tail.writes().back().close) r.close();
    return r;
  });
  std::filesystem::remove(path("b"));
  BaseUpgrade client = connected(limits);
  std::error_code ec;
  const auto began = std::chrono::steady_clock::now();
  client.exportBackup(path("b"), {BackupItem::systemLog}, ec);
  EXPECT_EQ(ec.value(), c.code) << c.name;
  const auto took = std::chrono::steady_clock::now() - began;
  // Judged as the bytes came, or at the one short wait it ran into: never at a long one.
  EXPECT_LT(took, kPatient / 2) << c.name;
  // A case that exhausts a wait cannot have ended before that wait passed.
  if (c.runsOut != RunsOut::none) {
    EXPECT_GE(took, kShortWait) << c.name;
  }
  // Only a success leaves a file; each refused or incomplete frame leaves the path empty.
  EXPECT_EQ(std::filesystem::exists(path("b")), c.code == 0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Frames, RefusedBackupFrame, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// The answer to the request is read whatever its type byte; only the file frame must be a file.
TEST_F(UpgradeTest, TheExportAnswerMayCarryAnyTypeByte) {
  const std::string file = "backup bytes";
  BaseUpgrade client = connected();
  // For types 0, 1, 2 and 9, substr(6) strips the JSON frame's header so its payload is re-framed
  // under each type, with the backup frame right behind it in the same records.
  for (const std::uint8_t type : {0, 1, 2, 9}) {
    SCOPED_TRACE(static_cast<int>(type));
    service().onRequest([&file, type](const UpgradeFrame& f) {
      const std::string answer = upgradeJsonFrame(UpgradeService::exportReply(f.json));
      return UpgradeReply().records(upgradeFrame(type, answer.substr(6)) + UpgradeService::backupFrame(file));
    });
    std::filesystem::remove(path("b"));
    std::error_code ec;
    client.exportBackup(path("b"), {BackupItem::systemLog}, ec);
    EXPECT_EQ(ec.value(), 0);
    EXPECT_EQ(readFile(path("b")), file);
  }
  // All four exports ran on the one connection connected() opened.
  EXPECT_EQ(service().acceptCount(), 1);
}

TEST_F(UpgradeTest, AnOutputFileThatCannotBeOpenedGivesItsCode) {
  BaseUpgrade client = connected();
  std::error_code ec;
  // The folder does not exist, so the output cannot be opened and the call gives -280.
  client.exportBackup(path("no-such-folder/b"), {BackupItem::systemLog}, ec);
  EXPECT_EQ(ec.value(), -280);
}

namespace {

// link makes the path a symlink to the older backup instead of a copy of it; diskFull caps file
// size during the export.
struct TargetCase {
  const char* name;
  bool link;
  bool diskFull;
  int code;
};

const TargetCase kTargetCases[] = {
    {"an older backup, disk full", false, true, 270},
    {"a link to an older backup, disk full", true, true, 270},
    {"an older backup replaced", false, false, 0},
    {"a link followed to the backup it names", true, false, 0},
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class BackupTarget : public UpgradeTest, public ::testing::WithParamInterface<TargetCase> {};

// A backup is written beside the target and renamed over it once whole: a failed write leaves an
// older backup, a link at the path and the file it names as they were, and nothing else behind.
TEST_P(BackupTarget, AFailedWriteKeepsWhatWasThere) {
  const TargetCase& c = GetParam();
  namespace fs = std::filesystem;
  // 256 KiB against the 64 KiB limit set below, so a disk-full export fails partway through
  // writing.
  const std::string backup = writePackage("source", 256 * 1024);
  service().setBackupFile(backup);
  const std::string older = "an older backup";
  BaseUpgrade client = connected();
  fs::remove(path("b"));
  // Written before any limit applies.
  std::ofstream(path("old")) << older;
  if (c.link) {
    fs::create_symlink(path("old"), path("b"));
  } else {
    fs::copy_file(path("old"), path("b"));
  }
  std::error_code ec;
  {
    // The limit lives only for the export; leaving the block restores it before the file is read
    // back.
    std::optional<FileSizeLimit> full;
    if (c.diskFull) full.emplace(64 * 1024);
    client.exportBackup(path("b"), {BackupItem::systemLog}, ec);
  }
  EXPECT_EQ(ec.value(), c.code);
  // The path stays a link in every case, so a success rewrites the file it names rather than
  // replacing the link.
  EXPECT_EQ(fs::is_symlink(path("b")), c.link);
  EXPECT_EQ(readFile(path("b")) == backup, c.code == 0);
  if (c.code != 0) {
    EXPECT_EQ(readFile(path("b")), older);
  }
  // No part file is left beside the link's path nor beside the file it names.
  EXPECT_FALSE(fs::exists(path("b.part")));
  EXPECT_FALSE(fs::exists(path("old.part")));
}

INSTANTIATE_TEST_SUITE_P(Targets, BackupTarget, ::testing::ValuesIn(kTargetCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// What is no regular file is never written to nor removed, and the part a cut-short export left
// is replaced.
TEST_F(UpgradeTest, ATargetThatIsNoRegularFileIsLeftAlone) {
  namespace fs = std::filesystem;
  service().setBackupFile("backup bytes");
  BaseUpgrade client = connected();
  // Opening a FIFO for writing blocks until a reader opens it, so an export that tried would hang
  // instead of returning -280.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  fs::create_directory(path("folder"));
  fs::create_symlink(path("nowhere"), path("dangling"));
  for (const char* name : {"fifo", "folder", "dangling"}) {
    SCOPED_TRACE(name);
    // symlink_status does not follow links, so the dangling link is checked as a link and must
    // stay one.
    const auto type = fs::symlink_status(path(name)).type();
    std::error_code ec;
    client.exportBackup(path(name), {BackupItem::systemLog}, ec);
    EXPECT_EQ(ec.value(), -280);
    EXPECT_EQ(fs::symlink_status(path(name)).type(), type);
    // The dangling link's target must never be created through it.
    EXPECT_FALSE(fs::exists(path("nowhere")));
  }
  // A stale part file under the name the export uses is overwritten, then gone once the backup is
  // in place.
  std::ofstream(path("b.part")) << "left by an export cut short";
  std::error_code ec;
  client.exportBackup(path("b"), {BackupItem::systemLog}, ec);
  EXPECT_EQ(ec.value(), 0);
  EXPECT_EQ(readFile(path("b")), "backup bytes");
  EXPECT_FALSE(fs::exists(path("b.part")));
}

// A path that cannot take the file is refused before anything is sent, written or removed: an
// empty one named "./.part" in the working folder as its part file, a file the library never made.
TEST_F(UpgradeTest, AnUnusablePathIsRefusedBeforeTheRequest) {
  namespace fs = std::filesystem;
  BaseUpgrade client = connected();
  fs::create_directory(path("folder"));
  fs::create_symlink(path("nowhere"), path("dangling"));
  // From here relative paths resolve inside folder, which the final relative export of "b" relies
  // on.
  ScopedCwd cwd(path("folder"));
  // An empty target would take "./.part" as its part file; this file must come through untouched.
  std::ofstream(".part") << "the program's own file";
  for (const std::string& target :
       {std::string(), path("folder"), path("folder") + "/", std::string("."), path("missing/b"), path("dangling")}) {
    SCOPED_TRACE("\"" + target + "\"");
    std::error_code ec;
    client.exportBackup(target, {BackupItem::systemLog}, ec);
    EXPECT_EQ(ec.value(), -280);
  }
  // Gives a request, had one been sent, time to reach the service before received() is checked.
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(service().received().empty()) << "no request went out";
  EXPECT_EQ(readFile(".part"), "the program's own file");
  EXPECT_FALSE(fs::exists(path("folder.part")));
  EXPECT_FALSE(fs::exists(path("nowhere")));

  service().setBackupFile("backup bytes");
  std::error_code ec;
  // A plain relative name lands in the working folder.
  client.exportBackup("b", {BackupItem::systemLog}, ec);
  EXPECT_EQ(ec.value(), 0) << "a path relative to the working folder";
  EXPECT_EQ(readFile(path("folder/b")), "backup bytes");
}
