/*
 * Tests how a robot's log location comes from user_log_settings.json and where its log file lands.
 * readLogSettings is driven through a table of file contents, and each row gives a result code, a
 * directory and a retention day count. logPathComponent is checked on ids that would otherwise
 * leave the log folder. The RobotTest cases connect to a simulator, then disconnect or destroy the
 * robot so its log is written. They then read the day's file under directory/component and look
 * for the expected lines.
 */
#include <gmock/gmock.h>
#include <json/value.h>
#include <velmora/robots.h>

#include <ctime>
#include <filesystem>
#include <optional>

#include "common/case_name.h"
#include "common/globals.h"
#include "robot_fixture.h"
#include "robot_impl/log_settings.h"
#include "support/json_match.h"

using velmora::internal::LogSettings;
using velmora::internal::readLogSettings;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// localtime_r fills a tm owned by the caller instead of a shared static one. The 16-byte buffer
// fits the 10-character YYYY-MM-DD text and its terminator.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
  return text;
}

// Builds the path the robot is expected to write: the directory, the id's path component, then a
// fixed prefix with the local date and ".log".
std::string robotLogFile(const std::string& directory, const std::string& component) {
  return directory + "/" + component + "/TarvikSDK_" + today() + ".log";
}

}  // namespace

TEST(RobotLog, SettingsTable) {
  TempDir dir;
  const std::string configured = dir / "logs";
  // The "directory cannot be made" row names this plain file as its storage directory, so creating
  // a folder there fails.
  touch(dir / "a-file");
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no settings file
    int code;
    std::string directory;
    int days;
  };
  const std::string fallback = "_velmora_log_";
  // With no file, the result is code 0 with "_velmora_log_" and 7 days. Every row with a nonzero
  // code keeps that same fallback. Day counts above 65535 but within 32 bits are clamped to 65535.
  // Both 4294967296 and the text "7" are rejected, while 7.0 counts as the whole number 7.
  const Case cases[] = {
      {"no file", std::nullopt, 0, fallback, 7},
      {"both", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":30})", 0, configured, 30},
      {"others ignored", R"({"x":1,"_log_storage_directory_":")" + configured + R"(","_retention_days_":2})", 0,
       configured, 2},
      {"only days", R"({"_retention_days_":30})", -6, fallback, 7},
      {"only directory", R"({"_log_storage_directory_":")" + configured + R"("})", -5, fallback, 7},
      {"days zero", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":0})", -8, fallback, 7},
      {"days negative, no directory", R"({"_retention_days_":-3})", -8, fallback, 7},
      {"days real", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":7.0})", 0, configured, 7},
      {"days text", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":"7"})", -5, fallback, 7},
      {"days beyond 32 bits", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":4294967296})",
       -5, fallback, 7},
      {"days beyond 16 bits", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":70000})", 0,
       configured, 65535},
      {"days 65536", R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":65536})", 0, configured,
       65535},
      {"empty directory", R"({"_log_storage_directory_":"","_retention_days_":3})", -6, fallback, 7},
      {"directory not a text", R"({"_log_storage_directory_":5,"_retention_days_":3})", -6, fallback, 7},
      {"not an object", "[1,2]", -6, fallback, 7},
      {"directory cannot be made", R"({"_log_storage_directory_":")" + dir / "a-file" + R"(","_retention_days_":3})",
       -7, fallback, 7},
      {"not JSON", "{\"_retention_days_\":", -9, fallback, 7},
      {"empty file", "", -9, fallback, 7},
  };
  // All rows reuse one file name, so it is removed first and each row reads only its own content.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / "user_log_settings.json";
    fs::remove(file);
    if (c.content) touch(file, *c.content);
    const LogSettings settings = readLogSettings(file, "ID");
    EXPECT_EQ(settings.code, c.code);
    EXPECT_EQ(settings.directory, c.directory);
    EXPECT_EQ(settings.retentionDays, c.days);
    // A successful row that names the configured directory also creates the per-id subfolder "ID"
    // inside it.
    if (c.code == 0 && c.directory == configured) {
      EXPECT_TRUE(fs::is_directory(configured + "/ID"));
    }
  }
  // There but not readable as a file: the defaults.
  fs::create_directories(dir / "folder.json");
  const LogSettings unreadable = readLogSettings(dir / "folder.json", "ID");
  EXPECT_EQ(unreadable.code, -1);
  EXPECT_EQ(unreadable.directory, fallback);
  EXPECT_STREQ(velmora::internal::logSettingsMessage(-1), "Failed to open user_log_settings.json");
  EXPECT_STREQ(velmora::internal::logSettingsMessage(-8), "_retention_days_ is less than or equal to 0");
  EXPECT_STREQ(velmora::internal::logSettingsMessage(-9), "user_log_settings.json is not JSON");
}

namespace {

struct PathCase {
  const char* id;
  const char* component;
};

// Slashes, backslashes, spaces and non-ASCII bytes each become '_', byte by byte, so the two-byte
// 'é' yields "__". Dots, dashes, underscores, letters and digits are kept. An id made only of
// dots, or an empty id, becomes a single "_", so no id can name the current or parent folder.
const PathCase kIdAsPathComponent[] = {
    {"VELSIM0000000001", "VELSIM0000000001"},
    {"ctrl-01_a.b", "ctrl-01_a.b"},
    {"../../x", ".._.._x"},
    {"a/b\\c d", "a_b_c_d"},
    {".", "_"},
    {"..", "_"},
    {"", "_"},
    {"\xC3\xA9", "__"},
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << velmora_test::caseName(c.id); }

class IdAsPathComponent : public ::testing::TestWithParam<PathCase> {};

TEST_P(IdAsPathComponent, IsMadeSafe) {
  const auto& [id, component] = GetParam();
  EXPECT_EQ(velmora::internal::logPathComponent(id), component) << id;
}

INSTANTIATE_TEST_SUITE_P(RobotLog, IdAsPathComponent, ::testing::ValuesIn(kIdAsPathComponent),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.id); });

}  // namespace

TEST_F(RobotTest, RobotLogFileHoldsTheConnectLine) {
  auto impl = connected();
  impl->disconnect();  // flushes the robot log
  // The folder is the full controller id, while the log line carries its shortened uid
  // VELSIM00-0001, made of the first eight characters, a dash and the last four.
  const std::string file = robotLogFile("_velmora_log_", "VELSIM0000000001");
  ASSERT_TRUE(fs::exists(file));
  EXPECT_THAT(readFile(file),
              HasSubstr("uid: VELSIM00-0001 | Connect to " + address() + " from " + address() + "\r\n"));
  // Nothing about the settings without a settings file.
  EXPECT_THAT(readFile(file), ::testing::Not(HasSubstr("user_log_settings")));
}

TEST_F(RobotTest, RobotLogFollowsTheSettingsFile) {
  // dir_ is the fixture's temporary directory; the settings file placed there is read when the
  // robot connects.
  const std::string configured = dir_ / "robot-logs";
  touch(dir_ / "user_log_settings.json",
        R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":30})");
  auto impl = connected();
  impl->disconnect();
  EXPECT_THAT(readFile(robotLogFile(configured, "VELSIM0000000001")), HasSubstr("Connect to"));
}

TEST_F(RobotTest, UnusableSettingsKeepTheDefaultsAndSaySo) {
  // Days without a directory is the -6 row of the table: the log stays in the default folder and
  // records why the settings were rejected.
  touch(dir_ / "user_log_settings.json", R"({"_retention_days_":30})");
  auto impl = connected();
  impl->disconnect();
  const std::string text = readFile(robotLogFile("_velmora_log_", "VELSIM0000000001"));
  EXPECT_THAT(text, HasSubstr("_log_storage_directory_ is empty"));
  EXPECT_THAT(text, HasSubstr("Connect to"));
}

TEST_F(RobotTest, UnreadableSettingsKeepTheDefaults) {
  // A directory with the settings file's name makes the open fail, as in the -1 case of the table.
  fs::create_directories("user_log_settings.json");
  auto impl = connected();
  impl->disconnect();
  EXPECT_THAT(readFile(robotLogFile("_velmora_log_", "VELSIM0000000001")),
              HasSubstr("Failed to open user_log_settings.json"));
}

// Settings that are not JSON are settings that cannot be read: the robot connects with the
// defaults and says why, and no exception of the JSON library leaves its constructor.
TEST_F(RobotTest, SettingsThatAreNotJsonKeepTheDefaultsAndSaySo) {
  // Truncated JSON, an empty file and plain text each give the same "is not JSON" line.
  for (const char* text : {"{", "", "_log_storage_directory_ = x"}) {
    SCOPED_TRACE(text);
    touch(dir_ / "user_log_settings.json", text);
    std::unique_ptr<velmora::OstraMaxRobot> robot;
    ASSERT_NO_THROW(robot = std::make_unique<velmora::OstraMaxRobot>(address(), address()));
    std::error_code ec;
    // The robot still takes commands after the parse failure: setPowerState reports no error.
    robot->setPowerState(true, ec);
    EXPECT_FALSE(ec);
    robot.reset();
    EXPECT_THAT(readFile(robotLogFile("_velmora_log_", "VELSIM0000000001")),
                HasSubstr("] user_log_settings.json is not JSON\r\n"));
    // The registry keeps a robot's log per id for the process, so the entry and its folder are
    // dropped before the next pass. Without this, the next text would not get a fresh file.
    velmora::internal::LogRegistry::instance().drop("VELSIM0000000001");
    fs::remove_all("_velmora_log_");
  }
}

// A configured folder whose log file cannot be opened is one that cannot be created: the
// defaults, and the line that says so.
TEST_F(RobotTest, ASettingsFolderThatTakesNoFileKeepsTheDefaults) {
  const std::string configured = dir_ / "robot-logs";
  touch(dir_ / "user_log_settings.json",
        R"({"_log_storage_directory_":")" + configured + R"(","_retention_days_":30})");
  fs::create_directories(robotLogFile(configured, "VELSIM0000000001"));  // a folder where the file goes
  std::unique_ptr<velmora::OstraMaxRobot> robot;
  ASSERT_NO_THROW(robot = std::make_unique<velmora::OstraMaxRobot>(address(), address()));
  robot.reset();
  EXPECT_THAT(readFile(robotLogFile("_velmora_log_", "VELSIM0000000001")),
              HasSubstr("Failed to create log storage directory"));
}

// The robot's log is on disk when its destructor returns, as when it disconnects: a program that
// ends abruptly afterwards, or reads its log, finds every line.
TEST_F(RobotTest, DestroyingOrDisconnectingTheRobotWritesItsLog) {
  // false destroys the robot and true disconnects it. The power value follows the same flag, so
  // each pass writes a line that can be told apart.
  for (const bool disconnect : {false, true}) {
    SCOPED_TRACE(disconnect ? "disconnected" : "destroyed");
    auto robot = std::make_unique<velmora::OstraMaxRobot>(address(), address());
    std::error_code ec;
    robot->setPowerState(disconnect, ec);
    if (disconnect) {
      robot->disconnectFromRobot(ec);
    } else {
      robot.reset();
    }
    const std::string text = readFile(robotLogFile("_velmora_log_", "VELSIM0000000001"));
    EXPECT_THAT(text, HasSubstr(std::string("setPowerState end, switch motor ") + (disconnect ? "true" : "false")));
    if (disconnect) {
      EXPECT_THAT(text, HasSubstr("disconnectFromRobot end (0)"));
    }
  }
}

TEST_F(RobotTest, HostileControllerIdStaysInTheLogDirectory) {
  velmora_sim::ControllerInfo identity;
  // The id carries parent steps. Its folder must become ".._.._x" inside "_velmora_log_", and the
  // line keeps the raw id because a 7-character id is not shortened.
  identity.id = "../../x";
  sim().setInfo(identity);
  auto impl = connected();
  impl->disconnect();
  EXPECT_THAT(readFile(robotLogFile("_velmora_log_", ".._.._x")), HasSubstr("uid: ../../x | Connect to"));
  std::vector<std::string> entries;
  // Only one entry may exist in the log folder, and no "x" may appear beside the test directory.
  for (const auto& entry : fs::directory_iterator("_velmora_log_")) entries.push_back(entry.path().filename());
  EXPECT_THAT(entries, ::testing::ElementsAre(".._.._x"));
  EXPECT_FALSE(fs::exists(fs::path(dir_.path()).parent_path() / "x"));
}

namespace {

struct NumericId {
  const char* id;  // JSON
  const char* name;
  const char* uid;
};

// Each id is placed raw into the sys.info JSON reply. Integers keep their digits, including the
// largest 64-bit unsigned value. 12.0 is named "12". An object has no text of its own and falls
// back to "default". The uid then follows the shortening rule, so "12" and "default" stay whole.
const NumericId kNumericIds[] = {
    {"202400000017", "202400000017", "20240000-0017"},
    {"18446744073709551615", "18446744073709551615", "18446744-1615"},
    {"12.0", "12", "12"},
    {R"({"serial": 1})", "default", "default"},  // no text of its own
};

void PrintTo(const NumericId& c, std::ostream* out) { *out << velmora_test::caseName(c.id); }

class NumericControllerId : public RobotTest, public ::testing::WithParamInterface<NumericId> {};

// An id the controller sends as a number is still its id: each such controller gets a log uid
// and a robot log of its own instead of sharing "default".
TEST_P(NumericControllerId, NamesItsOwnLog) {
  const NumericId& c = GetParam();
  command().script(velmora_sim::Form::get, "sys.info",
                   velmora_sim::Behaviour::reply(parseJson(std::string(R"({"id": )") + c.id +
                                                           R"(, "version": "3.1.0", "mac": 2, "type": "t",
                                                               "joint_num": 7, "work_type": "cobot"})"))
                       .times(1));
  // Its robot log is kept by this id for the process: the next run of the test has another folder.
  struct DropLog {
    std::string id;
    // Dropping the log in a destructor also runs when an assertion ends the test early.
    ~DropLog() { velmora::internal::LogRegistry::instance().drop(id); }
  } dropLog{c.name};
  Impl impl;
  impl.reconnect(address(), address(), 1, 7);
  EXPECT_EQ(impl.info.id, c.name);
  // The mac sent as the number 2 is read as the text "2".
  EXPECT_EQ(impl.info.mac, "2");
  EXPECT_EQ(velmora::internal::logUid.get(), c.uid);
  impl.disconnect();
  EXPECT_THAT(readFile(robotLogFile("_velmora_log_", c.name)),
              HasSubstr(std::string("uid: ") + c.uid + " | Connect to"));
}

INSTANTIATE_TEST_SUITE_P(Ids, NumericControllerId, ::testing::ValuesIn(kNumericIds),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.id); });

}  // namespace

// Reconnecting to a controller with another id keeps the logger named by the first id, and no
// folder is made for the new id.
TEST_F(RobotTest, RobotLogIsSetUpOncePerRobot) {
  auto impl = connected();
  velmora_sim::ControllerInfo other;
  other.id = "OTHERCONTROLLER1";
  sim().setInfo(other);
  impl->reconnect(address(), address(), 1, 7);
  EXPECT_EQ(impl->info.id, "OTHERCONTROLLER1");
  EXPECT_EQ(impl->service->logger()->name(), "VELSIM0000000001");
  impl->disconnect();
  EXPECT_FALSE(fs::exists("_velmora_log_/OTHERCONTROLLER1"));
}
