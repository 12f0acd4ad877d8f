// Imports of projects and files over the file channel, and file removal: what reaches the
// simulated controller (announcement, bytes checked against their digest, import command) and
// how its answers become codes.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "network/xservice/xservice.h"
#include "robot/project_fixture.h"
#include "support/held_reply.h"
#include "support/link_options.h"
#include "support/xservice_probe.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

// Twelve bytes, the whole literal, used as archive contents for project imports.
const std::string kZip("PK\x03\x04 archive", 12);
// The command sent after a file transfer to place the file in a project.
constexpr const char* kImportFile = "eci.file_transfer.import_project_file";

// Every test here starts with project P holding task T. sent() counts all logged commands, so a
// refusal shows as zero.
class ImportTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    sim().projects().addProject("P", {"T"});
  }
  std::size_t announcements() { return command().log().count("ix.sdk.transferInit"); }
  std::size_t sent() { return command().log().size(); }
  /// The robot's file link, where a close the controller made shows once the client saw it.
  internal::XTransfer& fileLink() {
    // Access derives from OstraMaxRobot so that &Access::impl can name the inherited protected
    // member. Applying it to any BaseRobot reference reaches that robot's implementation, whose
    // service the probe opens to find the file link.
    struct Access : OstraMaxRobot {
      static BaseRobot::Impl& of(BaseRobot& r) { return (r.*&Access::impl)(); }
    };
    return internal::XServiceProbe::fileLink(*Access::of(robot()).service);
  }
};

// A row: where importFile is told to put a local file, and what must then reach the store, the
// announcement and the import command.
struct ImportDestination {
  const char* dest;
  const char* source;
  int expected;
  const char* stored;    // file name in the store (task "T" for ".mod"); "" when refused
  const char* announce;  // the announced name
  const char* value;     // the import command's value
};

const ImportDestination kImportDestinations[] = {
    {"project/P", "a.json", 0, "a.json", "a", R"({"project_name": "P", "extension": ".json"})"},
    {"project/P", "a.sys", 0, "a.sys", "a", R"({"project_name": "P", "extension": ".sys"})"},
    {"project/P/b.json", "a.json", 0, "b.json", "b", R"({"project_name": "P", "extension": ".json"})"},
    {"project/P/T", "a.mod", 0, "a.mod", "a", R"({"project_name": "P", "task_name": "T", "extension": ".mod"})"},
    {"project/P/T/b.mod", "a.mod", 0, "b.mod", "b", R"({"project_name": "P", "task_name": "T", "extension": ".mod"})"},
    {"project/P/T/b", "a.mod", 0, "a.mod", "a", R"({"project_name": "P", "task_name": "T", "extension": ".mod"})"},
    {"project\\P\\T\\", "c.mod", 0, "c.mod", "c", R"({"project_name": "P", "task_name": "T", "extension": ".mod"})"},
    {"project/P/b.xml", "a.json", -281, "", "", ""},
    {"project/P", "a.mod", -281, "", "", ""},
    {"project/P/T/b.txt", "a.mod", -281, "", "", ""},
    {"project/P/T", "a.MOD", -281, "", "", ""},
    {"project/P", "a.txt", -281, "", "", ""},
};

using ImportDestinationTest = RowTest<ImportDestination, ImportTest>;

TEST_P(ImportDestinationTest, FilesGoWhereTheDestinationSays) {
  const ImportDestination& c = GetParam();
  command().log().clear();
  // Adding the destination to the bytes gives each row contents of its own.
  const std::string bytes = std::string("bytes of ") + c.source + c.dest;
  std::error_code ec;
  const std::string name = robot().importFile(write(c.source, bytes), c.dest, true, ec);
  EXPECT_EQ(ec.value(), c.expected);
  if (c.expected) {
    EXPECT_EQ(sent(), 0u);
    return;
  }
  EXPECT_EQ(name, c.stored);
  // A stored name without .mod lives at project level, so the store is read with an empty task.
  const bool projectLevel = std::string(c.stored).find(".mod") == std::string::npos;
  EXPECT_EQ(sim().projects().file("P", projectLevel ? "" : "T", c.stored), bytes) << "bytes as the digest said";
  // The announced name is the stored name without its extension.
  EXPECT_THAT(last("ix.sdk.transferInit").payload["name"], JsonIs('"' + std::string(c.announce) + '"'));
  EXPECT_THAT(last("ix.sdk.transferInit").payload["function"], JsonIs(R"("import_project_file")"));
  EXPECT_THAT(last(kImportFile).payload, JsonIs(c.value));
}

INSTANTIATE_TEST_SUITE_P(Each, ImportDestinationTest, ::testing::ValuesIn(kImportDestinations), [](const auto& info) {
  return rowName(info.index, std::string(info.param.dest) + " " + info.param.source);
});

// Each of these destinations refuses with 259 and returns an empty name: a first component other
// than exactly "project", a bare "project", an empty, "." or ".." component, a leading slash, or a
// component after a file name.
TEST_F(ImportTest, MalformedControllerPathsAndNamesSendNothing) {
  write("a.mod", "x");
  write("dir/a.mod", "x");
  for (const char* dest :
       {"proj/P/T", "project", "project/P/T/b.mod/x", "", "/project/P", "project/../T", "project/P/..", "project/./T",
        "project//T", "project/P//b.mod", "project/P/T/..", "project\\..\\T", "project/P/b.json/x", "Project/P"}) {
    std::error_code ec;
    EXPECT_EQ(robot().importFile("a.mod", dest, false, ec), "");
    EXPECT_EQ(ec.value(), 259) << dest;
  }
  // A name taken from the local file: "..mod" names ".", and a backslash is no separator here.
  write("..mod", "x");
  write("dir\\a.mod", "x");
  for (const char* source : {"..mod", "dir\\a.mod"}) {
    std::error_code ec;
    robot().importFile(source, "project/P/T", false, ec);
    EXPECT_EQ(ec.value(), 259) << source;
  }
  // removeFiles refuses the whole list with 259 if it is empty, names a bare project, has any
  // entry with a ".." or empty component or a component after a file, or has a path outside
  // project/. One valid entry does not save an invalid one. A well-formed path to a .txt file
  // gives -281 instead.
  const struct {
    std::vector<std::string> list;
    int expected;
  } removals[] = {{{}, 259},
                  {{"project/P"}, 259},
                  {{"project/P/T/a.mod", "project/P/../a.mod"}, 259},
                  {{"project/P/.."}, 259},
                  {{"project//T"}, 259},
                  {{"project/P/T/a.mod/x"}, 259},
                  {{"x/P/T"}, 259},
                  {{"project/P/T/a.txt"}, -281}};
  for (const auto& r : removals) {
    std::error_code ec;
    robot().removeFiles(r.list, ec);
    EXPECT_EQ(ec.value(), r.expected) << ::testing::PrintToString(r.list);
  }
  std::error_code ec;
  // Taking ".zip" off these names leaves an empty name or "..", so no project name remains and the
  // import refuses with 259.
  for (const char* archive : {".zip", "...zip"}) {
    robot().importProject(write(archive, kZip), false, ec);
    EXPECT_EQ(ec.value(), 259) << archive;
  }
  // None of the refusals announced anything or sent bytes over the file channel.
  EXPECT_EQ(sent(), 0u);
  EXPECT_TRUE(files().received().empty());
}

// Both files exist, but only the one whose name holds the backslash is stored, so the local path
// was opened exactly as given.
TEST_F(ImportTest, TheLocalSourcePathIsUsedAsGiven) {
  write("dir/b.mod", "the file a rewritten path would name");
  const std::string path = write("dir\\b.mod", "the file named");
  std::error_code ec;
  EXPECT_EQ(robot().importFile(path, "project/P/T/x.mod", false, ec), "x.mod");
  EXPECT_FALSE(ec);
  EXPECT_EQ(sim().projects().file("P", "T", "x.mod"), "the file named");
}

TEST_F(ImportTest, ProjectArchivesAndFilesThatCannotGo) {
  std::error_code ec;
  // The project name is the file name up to ".zip", so "a.zip.bak" imports as "a". The import
  // command itself carries a null payload.
  EXPECT_EQ(robot().importProject(write("a.zip.bak", kZip), false, ec), "a");
  EXPECT_FALSE(ec);
  EXPECT_THAT(last("ix.sdk.transferInit").payload["name"], JsonIs(R"("a")"));
  EXPECT_THAT(last("ix.sdk.import_project").payload, JsonIs("null"));
  EXPECT_THAT(sim().projects().projects(), ::testing::Contains("a")) << "its digest matched";
  ASSERT_FALSE(files().received().empty());
  EXPECT_EQ(files().received().back().bytes, kZip);
  robot().importProject(write("a.zip", kZip), false, ec);
  EXPECT_EQ(ec.value(), -277) << "the controller keeps the project without overwrite";
  // Contents that are not an archive give -278, even with overwrite set.
  robot().importProject(write("b.zip", "not an archive"), true, ec);
  EXPECT_EQ(ec.value(), -278);

  command().log().clear();
  // A file one byte over XService::kMaxFileLength and an empty file both give -283.
  write("over.mod", std::string(internal::XService::kMaxFileLength + 1, 'x'));
  write("empty.mod", "");
  write("locked.mod", "x");
  ::chmod("locked.mod", 0);
  std::filesystem::create_directory("folder.zip");
  ASSERT_EQ(::mkfifo("pipe.mod", 0600), 0) << "a file that no writer ever fills";
  const struct {
    std::function<void(std::error_code&)> call;
    int expected;
  } cases[] = {
      {[&](auto& ec) { robot().importFile("over.mod", "project/P/T", true, ec); }, -283},
      {[&](auto& ec) { robot().importFile("empty.mod", "project/P/T", true, ec); }, -283},
      {[&](auto& ec) { robot().importFile("missing.mod", "project/P/T", true, ec); }, -279},
      {[&](auto& ec) { robot().importFile("locked.mod", "project/P/T", true, ec); }, ::geteuid() ? -280 : 0},
      {[&](auto& ec) { robot().importFile("pipe.mod", "project/P/T", true, ec); }, -280},
      {[&](auto& ec) { robot().importProject("folder.zip", true, ec); }, -280},
      {[&](auto& ec) { robot().importProject("missing.zip", true, ec); }, -279},
      {[&](auto& ec) { robot().importProject(write("x.zi", kZip), true, ec); }, -281},
  };
  for (const auto& c : cases) {
    c.call(ec);
    // Rows expecting 0, which is only the locked file under root, are not checked.
    if (c.expected) {
      EXPECT_EQ(ec.value(), c.expected);
    }
  }
  // Only when not running as root does every row stop before sending; under root the locked file
  // is imported.
  if (::geteuid()) {
    EXPECT_EQ(sent(), 0u);
  }
}

// The scripted import reply decides both the code and the returned name. Named failure tags map to
// their codes, an unknown or non-string tag with a name succeeds with that name, a bare number is
// the code and null is success with no name. A numeric name of 12.0 comes back as "12". A reply
// whose data or name cannot be read gives 257, as does a tag that is an array.
TEST_F(ImportTest, ControllerAnswersBecomeCodes) {
  useRequestWait(kSilentRequestWait);
  const struct {
    const char* reply;
    int expected;
    const char* name;
  } replies[] = {
      {R"({"data": {"f": "function_error"}})", -277, ""},
      {R"({"data": {"f": "false_project_zip"}})", -278, ""},
      {R"({"data": {"f": "empty_data"}})", -284, ""},
      {R"({"data": {"f": "wrong_file_type"}})", -281, ""},
      {R"({"data": {"f": "non-exist task"}})", -60005, ""},
      {R"({"data": {"f": "open_file_error"}})", -280, ""},
      {R"({"data": {"f": "other", "N": "n"}})", 0, "n"},
      {R"({"data": {"N": "n"}})", 0, "n"},
      {"0", 0, ""},
      {"-9", -9, ""},
      {"null", 0, ""},
      {R"("x")", 257, ""},
      {"[]", 257, ""},
      {R"({"data": "x"})", 257, ""},
      {R"({"data": {"f": 5, "N": "n"}})", 0, "n"},
      {R"({"data": {"N": {}}})", 257, ""},
      {R"({"data": {"f": [], "N": "n"}})", 257, ""},
      {R"({"data": {"N": 12.0}})", 0, "12"},
  };
  const std::string mod = write("a.mod", "x");
  const std::string zip = write("a.zip", kZip);
  for (const bool project : {true, false}) {
    const char* key = project ? "ix.sdk.import_project" : kImportFile;
    const std::string nameKey = project ? "project_name" : "file_name";
    for (const auto& r : replies) {
      SCOPED_TRACE(std::string(key) + " " + r.reply);
      std::string text = r.reply;
      // "N" in a row stands for the reply's name member: project_name for a project import,
      // file_name for a file import. The replace swaps the letter between the quotes for the real
      // member name.
      if (const auto at = text.find("\"N\""); at != std::string::npos) text.replace(at + 1, 1, nameKey);
      command().script(Form::command, key, Behaviour::reply(parseJson(text)).times(1));
      std::error_code ec;
      const std::string name =
          project ? robot().importProject(zip, true, ec) : robot().importFile(mod, "project/P/T", true, ec);
      EXPECT_EQ(ec.value(), r.expected);
      EXPECT_EQ(name, r.name);
    }
    // Transfer failures: no import command follows.
    command().log().clear();
    // Three scripted announcements make the transfer fail in turn: a -5 answer, an accepted
    // announcement whose bytes the file side rejects (-284), and no answer at all (263).
    command().script(Form::command, "ix.sdk.transferInit", Behaviour::reply(-5).times(1));
    // The handler tells the file side to expect the announced length and to reject it, then
    // accepts the announcement itself.
    command().script(Form::command, "ix.sdk.transferInit", Behaviour::handle([this](velmora_sim::Exchange& x) {
                                                             files().expect(x.request().payload["len"].asUInt64(),
                                                                            velmora_sim::Verdict::error());
                                                             x.reply(0);
                                                           }).times(1));
    command().script(Form::command, "ix.sdk.transferInit", Behaviour::silent().times(1));
    for (const int expected : {-5, -284, 263}) {
      std::error_code ec;
      project ? robot().importProject(zip, true, ec) : robot().importFile(mod, "project/P/T", true, ec);
      EXPECT_EQ(ec.value(), expected);
    }
    // After a failed transfer, no import command is sent for either kind of import.
    EXPECT_EQ(command().log().count(key), 0u);
  }
}

// The controller may close the file link at any moment: a transfer that finds it closed, before
// or while it is announced, goes once more on a new connection instead of failing. The
// announcement is answered only once the client has seen the close (and, in the last case, has
// connected again by itself), however slowly a loaded machine or a sanitizer runs it.
enum class AnsweredOnce { notAnnounced, closeSeen, connectedAgain };

// A row names the moment the file link is closed relative to the announcement.
struct ImportAfterDrop {
  const char* name;
  AnsweredOnce answered;
};

const ImportAfterDrop kImportsAfterDrop[] = {
    {"closed a moment before the call", AnsweredOnce::notAnnounced},
    {"closed while the announcement is answered", AnsweredOnce::closeSeen},
    {"closed and connected again while the announcement is answered", AnsweredOnce::connectedAgain}};

using ImportAfterDropTest = RowTest<ImportAfterDrop, ImportTest>;

// The first import shows the link is up. losses counts the closes the client has seen, so a change
// from the saved value means the new close has reached it. The second import must then succeed on
// a new connection.
TEST_P(ImportAfterDropTest, AnImportRightAfterTheFileLinkDroppedSucceeds) {
  std::error_code ec;
  ASSERT_EQ(robot().importFile(write("a.mod", "first"), "project/P/T", true, ec), "a.mod") << "the file link is up";
  const ImportAfterDrop& c = GetParam();
  const int accepted = files().acceptCount();
  const auto losses = fileLink().losses.load();
  auto closeSeen = [&] { return fileLink().losses.load() != losses; };
  // In the scripted rows the handler drops every file connection and holds the announcement. A
  // separate thread answers only after the client has seen the close, and in the last row only
  // after a new connection was accepted and the link state is back at 1.
  HeldReply announcement;
  std::thread answerer;
  if (c.answered != AnsweredOnce::notAnnounced) {
    command().script(Form::command, "ix.sdk.transferInit",
                     Behaviour::handle([this, announcement](velmora_sim::Exchange& x) {
                       files().dropConnections();
                       announcement.take(x);
                     }).times(1));
    answerer = std::thread([&] {
      // Without an arrived announcement there is nothing to answer.
      if (!announcement.arrived()) return;
      EXPECT_TRUE(waitUntil(closeSeen, 10s));
      if (c.answered == AnsweredOnce::connectedAgain) {
        EXPECT_TRUE(waitUntil([&] { return files().acceptCount() > accepted && fileLink().linkState == 1; }, 10s));
      }
      announcement.answer(0);
    });
  } else {
    files().dropConnections();
    // A close that reaches the client only as its bytes leave is a loss (-284), not a retry.
    ASSERT_TRUE(waitUntil(closeSeen, 10s));
  }
  const std::string bytes = std::string("sent when ") + c.name;
  EXPECT_EQ(robot().importFile(write("a.mod", bytes), "project/P/T", true, ec), "a.mod");
  // The answerer is joined before its expectations and ec are read together.
  if (answerer.joinable()) answerer.join();
  EXPECT_EQ(ec.value(), 0);
  EXPECT_EQ(sim().projects().file("P", "T", "a.mod"), bytes);
  EXPECT_GT(files().acceptCount(), accepted) << "on a new connection";
}

INSTANTIATE_TEST_SUITE_P(Each, ImportAfterDropTest, ::testing::ValuesIn(kImportsAfterDrop), ByName());

// Two threads import different large files sixteen times each through one robot. Every call must
// return its own name with no code attached. The log must show each announcement followed directly
// by its import command, so no two transfers ever interleave.
TEST_F(ImportTest, ImportsFromTwoThreadsEachImportTheirOwnFile) {
  constexpr int kRounds = 16;
  const std::string first = write("first.mod", std::string(300000, '1'));
  const std::string second = write("second.mod", std::string(200000, '2'));
  std::vector<std::string> results[2];
  auto importer = [&](int which) {
    for (int i = 0; i < kRounds; ++i) {
      std::error_code ec;
      // A failing call appends its code to the name, so the Each matcher shows it.
      results[which].push_back(robot().importFile(which ? second : first, "project/P/T", true, ec) +
                               (ec ? " " + std::to_string(ec.value()) : ""));
    }
  };
  std::thread a(importer, 0);
  std::thread b(importer, 1);
  a.join();
  b.join();
  EXPECT_THAT(results[0], ::testing::Each("first.mod"));
  EXPECT_THAT(results[1], ::testing::Each("second.mod"));
  std::string order;
  for (const auto& r : command().log().all()) {
    if (r.key == "ix.sdk.transferInit") order += 'T';
    if (r.key == kImportFile) order += 'I';
  }
  std::string expected;
  for (int i = 0; i < 2 * kRounds; ++i) expected += "TI";
  EXPECT_EQ(order, expected);
  // The second file's contents arrive intact despite the first file being sent concurrently.
  EXPECT_EQ(sim().projects().file("P", "T", "second.mod"), std::string(200000, '2'));
}

// Both paths go in one request with one entry each. A file path gives project, task and file; a
// task path, here written with backslashes, gives only project and task.
TEST_F(ImportTest, RemovalSendsOneEntryPerPath) {
  sim().projects().addProject("P", {"T", "T2"});
  std::error_code ec;
  ASSERT_EQ(robot().importFile(write("a.mod", "x"), "project/P/T", true, ec), "a.mod");
  command().log().clear();
  robot().removeFiles({"project/P/T/a.mod", "project\\P\\T2"}, ec);
  EXPECT_FALSE(ec);
  EXPECT_THAT(last("project.remove_files").payload,
              JsonIs(R"({"list": [{"project": "P", "task": "T", "file": "a.mod"}, {"project": "P", "task": "T2"}]})"));
  // The file is gone and task T2 has been removed.
  EXPECT_FALSE(sim().projects().file("P", "T", "a.mod"));
  EXPECT_THAT(sim().projects().tasks("P"), ::testing::ElementsAre("T"));
  robot().removeFiles({"project/P/T2"}, ec);
  EXPECT_EQ(ec.value(), -1) << "no such task any more";
  command().script(Form::command, "project.remove_files", Behaviour::reply("x").times(1));
  robot().removeFiles({"project/P/T"}, ec);
  EXPECT_EQ(ec.value(), 257) << "an answer that is no code is no verdict";
}

}  // namespace
}  // namespace velmora
