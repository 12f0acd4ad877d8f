/*
 * Drives the daily rotating file sink in a temporary folder through its main behaviours: the scan
 * at construction that queues and prunes existing dated files, the dated file name, rotation when
 * a line's time passes midnight, construction errors, the per-day size cap and writes the device
 * refuses. Each sink is handed its start time, so the day it opens never depends on the clock.
 * Lines are logged with explicit times through an spdlog logger whose "%v" pattern leaves just the
 * message text in the file.
 */
#include "common/daily_file_sink.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/logger.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "common/temp_dir.h"

using velmora::internal::daily_file_sink;
namespace fs = std::filesystem;

namespace {

// Path the sink should use for a day of the test month: the day is zero-padded to two digits and
// placed before ext, so day 9 becomes "09".
std::string dated(const std::string& dir, int day, const char* ext = ".log") {
  return fmt::format("{}/global_logger_2026-03-{:02d}{}", dir, day, ext);
}

// Every entry below root as a path relative to it, with directories marked by a trailing '/', so
// comparing two snapshots catches folders made or removed as well as files.
std::set<std::string> filesUnder(const std::string& root) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    files.insert(fs::relative(entry.path(), root).string() + (entry.is_directory() ? "/" : ""));
  }
  return files;
}

// The two zeros are the rotation hour and minute, the order ConstructionFailures checks, so each
// sink rotates at midnight.
std::shared_ptr<daily_file_sink> makeSink(const std::string& base, std::uint16_t maxFiles, bool deleteOld,
                                          daily_file_sink::Clock::time_point start) {
  return std::make_shared<daily_file_sink>(base, 0, 0, false, maxFiles, deleteOld, spdlog::file_event_handlers{},
                                           start);
}

struct ScanCase {
  const char* name;
  std::uint16_t maxFiles;
  bool deleteOld;
  std::vector<std::string> extra;  // matching files besides the ten dated ones
  std::vector<std::string> queue;  // expected, oldest first (day numbers or names)
  // Days whose .log file the scan must remove; every other file must be left as it was.
  std::vector<int> deleted;
};

// With days 1 to 10 on disk and the sink opening day 11, keeping seven means days 5 to 11 stay and
// 1 to 4 go. In "same key" only three are kept, so days 1 to 8 go, while the day-10 .log,
// displaced by the .txt that shares its key, is neither queued nor deleted.
const ScanCase kScanCases[] = {
    {"seven kept", 7, true, {}, {"05", "06", "07", "08", "09", "10", "11"}, {1, 2, 3, 4}},
    {"nothing deleted without the flag", 7, false, {}, {"05", "06", "07", "08", "09", "10", "11"}, {}},
    {"unlimited scans nothing", 0, true, {}, {}, {}},
    // The extension is not compared, and "old" sorts after every date: the newest entry.
    {"foreign key",
     7,
     true,
     {"global_logger_old.txt"},
     {"06", "07", "08", "09", "10", "11", "old.txt"},
     {1, 2, 3, 4, 5}},
    // The same key twice counts once; the entry listed later in name order stands for it.
    {"same key", 3, true, {"global_logger_2026-03-10.txt"}, {"09", "10.txt", "11"}, {1, 2, 3, 4, 5, 6, 7, 8}},
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class StartUpScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(StartUpScan, KeepsTheNewestAndTouchesNothingElse) {
  const ScanCase& c = GetParam();
  TempDir tmp;
  const std::string logs = tmp / "logs";
  for (int day = 1; day <= 10; ++day) touch(dated(logs, day));
  for (const std::string& name : c.extra) touch(logs + "/" + name);
  // None of these may be considered: other prefixes, hidden names, folders, subfolders.
  const std::vector<std::string> foreign = {"logs/other_2026-03-01.log",
                                            "logs/global_logger.log",
                                            "logs/xglobal_logger_2026-03-02.log",
                                            "logs/.global_logger_2026-03-01.log",
                                            "logs/sub/global_logger_2026-03-01.log",
                                            "logs/global_logger_.log",
                                            "global_logger_2026-03-01.log"};
  for (const std::string& name : foreign) touch(tmp / name);
  // A folder whose name fits the pattern must be skipped too; filesUnder records it with a
  // trailing '/'.
  fs::create_directories(logs + "/global_logger_2026-02-28.log");
  // The snapshot comes after all setup, so the expected state is this set plus today's new file
  // minus the deleted days.
  const auto before = filesUnder(tmp.path());

  // Noon of day 11 in local time makes the sink open day 11's file at once.
  auto sink = makeSink(logs + "/global_logger.log", c.maxFiles, c.deleteOld, localTime(2026, 3, 11, 12, 0, 0));
  EXPECT_EQ(sink->filename(), dated(logs, 11));

  std::vector<std::string> expectedQueue;
  for (const std::string& q : c.queue) {
    // A two-character entry is a day number, "10.txt" is the day-10 file with the other extension,
    // and anything else is the suffix after the prefix, such as "old.txt".
    expectedQueue.push_back(q.size() == 2   ? dated(logs, std::stoi(q))
                            : q == "10.txt" ? dated(logs, 10, ".txt")
                                            : logs + "/global_logger_" + q);
  }
  EXPECT_EQ(sink->rotationQueue(), expectedQueue);

  auto expectedFiles = before;
  // Today's file is created even when maxFiles is 0 and nothing is scanned.
  expectedFiles.insert("logs/global_logger_2026-03-11.log");
  for (int day : c.deleted) expectedFiles.erase(fmt::format("logs/global_logger_2026-03-{:02d}.log", day));
  EXPECT_EQ(filesUnder(tmp.path()), expectedFiles);
}

INSTANTIATE_TEST_SUITE_P(DailyFileSink, StartUpScan, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// At the start, days 9 and 10 on disk plus day 11 opened fill the queue of three. The first line
// of day 12 opens a new file and drops day 9, and the line of day 14 drops day 10. No file for day
// 13 appears, since no line carried that day.
TEST(DailyFileSink, RotatesAtMidnightAndDropsTheOldestFile) {
  TempDir tmp;
  const std::string logs = tmp / "logs";
  touch(dated(logs, 9));
  touch(dated(logs, 10));
  auto sink = makeSink(logs + "/global_logger.log", 3, true, localTime(2026, 3, 11, 12, 0, 0));
  spdlog::logger logger("rotation", sink);
  logger.set_pattern("%v");

  // Each line's own time, not the clock, decides its day and so when the sink rotates.
  const auto line = [&](std::chrono::system_clock::time_point time, const char* text) {
    logger.log(time, spdlog::source_loc{}, spdlog::level::info, text);
  };
  line(localTime(2026, 3, 11, 23, 59, 59), "last of the 11th");
  line(localTime(2026, 3, 12, 0, 0, 1), "first of the 12th");
  line(localTime(2026, 3, 12, 13, 0, 0), "noon of the 12th");
  line(localTime(2026, 3, 14, 8, 0, 0), "a day skipped");
  logger.flush();

  EXPECT_EQ(readFile(dated(logs, 11)), "last of the 11th\n");
  EXPECT_EQ(readFile(dated(logs, 12)), "first of the 12th\nnoon of the 12th\n");
  EXPECT_EQ(readFile(dated(logs, 14)), "a day skipped\n");
  EXPECT_FALSE(fs::exists(dated(logs, 9)));
  EXPECT_FALSE(fs::exists(dated(logs, 10)));
  EXPECT_EQ(sink->rotationQueue(), (std::vector<std::string>{dated(logs, 11), dated(logs, 12), dated(logs, 14)}));
}

// After a failed open at rotation, one error reaches the handler and later lines are dropped
// without further errors. The sink writes again once the path is usable.
TEST(DailyFileSink, LostFolderAtRotationIsReportedAndRecovered) {
  TempDir tmp;
  const std::string logs = tmp / "logs";
  auto sink = makeSink(logs + "/app.log", 7, true, localTime(2026, 3, 11, 12, 0, 0));
  spdlog::logger logger("lost", sink);
  logger.set_pattern("%v");
  std::vector<std::string> errors;
  logger.set_error_handler([&](const std::string& message) { errors.push_back(message); });
  const auto line = [&](std::chrono::system_clock::time_point time, const char* text) {
    logger.log(time, spdlog::source_loc{}, spdlog::level::info, text);
  };

  // The folder is replaced by a plain file: the next day's file cannot be opened.
  fs::remove_all(logs);
  // The folder's path now holds a plain file, so the day-12 file below it cannot be opened.
  touch(logs, "not a folder");
  line(localTime(2026, 3, 12, 0, 0, 1), "lost at rotation");
  // ASSERT stops the test here, so errors[0] is never read from an empty vector.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Failed opening file"), std::string::npos) << errors[0];
  line(localTime(2026, 3, 12, 0, 0, 2), "dropped quietly until the next attempt");
  logger.flush();
  EXPECT_EQ(errors.size(), 1u);

  // With the plain file gone, the sink makes the folder again and opens day 12's file, as the read
  // below shows.
  fs::remove(logs);
  line(localTime(2026, 3, 12, 0, 1, 0), "written again");
  logger.flush();
  EXPECT_EQ(readFile(logs + "/app_2026-03-12.log"), "written again\n");
  EXPECT_EQ(errors.size(), 1u);
}

namespace {

struct DailyName {
  const char* base;
  const char* expected;
};

// The date goes before the last extension only, so "x.tar.gz" keeps ".tar" in the stem. A dot in a
// folder name ("a.b/c"), a leading dot and a trailing dot do not count as an extension, so there
// the date is appended.
const DailyName kDailyNames[] = {
    {"logs/global_logger.log", "logs/global_logger_2026-03-15.log"},
    {"a.b/c", "a.b/c_2026-03-15"},
    {"x.tar.gz", "x.tar_2026-03-15.gz"},
    {".hidden", ".hidden_2026-03-15"},
    {"dot.", "dot._2026-03-15"},
    {"d/TarvikSDK.log", "d/TarvikSDK_2026-03-15.log"},
};

void PrintTo(const DailyName& c, std::ostream* out) { *out << velmora_test::caseName(c.base); }

class DailyNames : public ::testing::TestWithParam<DailyName> {};

TEST_P(DailyNames, PutTheDateBeforeTheLastExtension) {
  const auto& [base, expected] = GetParam();
  EXPECT_EQ(daily_file_sink::dailyFileName(base, localTime(2026, 3, 15, 10, 0, 0)), expected);
}

// Bases are paths, so rows are named by their place plus the start of their text.
INSTANTIATE_TEST_SUITE_P(DailyFileSink, DailyNames, ::testing::ValuesIn(kDailyNames),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.base); });

}  // namespace

TEST(DailyFileSink, ConstructionFailures) {
  const auto day = localTime(2026, 3, 15, 10, 0, 0);
  TempDir tmp;
  // Hours outside 0 to 23 and minutes outside 0 to 59 must throw with this exact message;
  // ADD_FAILURE marks any pair the constructor accepts.
  for (const auto& [hour, minute] : {std::pair{24, 0}, {-1, 0}, {0, 60}, {0, -1}}) {
    try {
      daily_file_sink sink(tmp / "x.log", hour, minute, false, 0, true, {}, day);
      ADD_FAILURE() << hour << ":" << minute;
    } catch (const spdlog::spdlog_ex& e) {
      EXPECT_STREQ(e.what(), "daily_file_sink: Invalid rotation time in ctor");
    }
  }
  // A plain file where the log folder would go makes construction itself throw, unlike the same
  // fault at rotation, which only reports.
  touch(tmp / "logs", "a plain file where the folder should be");
  EXPECT_THROW(makeSink(tmp / "logs/x.log", 7, true, day), spdlog::spdlog_ex);
}

namespace {

struct LimitCase {
  const char* name;
  std::size_t before;  // bytes the day's file holds already
  int written;         // 50-byte lines of the 12th
  int kept;            // of them in the file
};

// The cap is 1000 bytes and each line is 50 bytes. All 19 lines (950 bytes) fit. Of 21 lines, or
// of 10,000, the first 20 reach exactly 1000 and the rest are dropped with one notice. With 990
// bytes already there, a line would reach 1040, so none fits.
const LimitCase kLimitCases[] = {
    {"under the limit", 0, 19, 19},
    {"one past the limit", 0, 21, 20},
    {"a flood", 0, 10'000, 20},
    {"full at start", 990, 5, 0},
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << velmora_test::caseName(c.name); }

class DaySizeLimit : public ::testing::TestWithParam<LimitCase> {};

// A day's file stops at its size limit with one line saying so, and the next day's file starts
// afresh; what the file held before the sink opened it counts.
TEST_P(DaySizeLimit, DayFileStopsAtItsSizeLimit) {
  const LimitCase& c = GetParam();
  constexpr std::uint64_t kLimit = 1000;
  const std::string limitLine = "log file size limit of 1000 bytes reached; lines are dropped until the next file\n";
  TempDir tmp;
  const std::string logs = tmp / "logs";
  if (c.before > 0) touch(logs + "/app_2026-03-12.log", std::string(c.before, '#'));
  // maxFiles is 7 without deleting, and the last argument is the byte cap.
  auto sink = std::make_shared<daily_file_sink>(logs + "/app.log", 0, 0, false, 7, false, spdlog::file_event_handlers{},
                                                localTime(2026, 3, 12, 8, 0, 0), kLimit);
  spdlog::logger logger("capped", sink);
  logger.set_pattern("%v");
  const std::string line(49, 'x');  // 50 bytes with its newline
  for (int i = 0; i < c.written; ++i) {
    logger.log(localTime(2026, 3, 12, 9, 0, 0), spdlog::source_loc{}, spdlog::level::info, line);
  }
  logger.flush();
  std::string expected(c.before, '#');
  for (int i = 0; i < c.kept; ++i) expected += line + "\n";
  // The notice is written once, after the kept lines, and only when a line was dropped; it lies
  // beyond the cap.
  if (c.kept < c.written) expected += limitLine;
  EXPECT_EQ(readFile(logs + "/app_2026-03-12.log"), expected);
  // The next day writes again.
  logger.log(localTime(2026, 3, 13, 0, 0, 1), spdlog::source_loc{}, spdlog::level::info, "next day");
  logger.flush();
  EXPECT_EQ(readFile(logs + "/app_2026-03-13.log"), "next day\n");
}

INSTANTIATE_TEST_SUITE_P(DailyFileSink, DaySizeLimit, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

}  // namespace

// A device that takes nothing (the file is the full device): every line is dropped in the sink,
// nothing reaches the logger's error handler, and lines go at the speed of a refused write.
TEST(DailyFileSink, FullDeviceDropsLinesWithoutFailing) {
  // /dev/full refuses every write; the test is skipped where it does not exist.
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir tmp;
  const auto day = localTime(2026, 3, 12, 8, 0, 0);
  fs::create_directories(tmp / "logs");
  // The day-12 name is a link to that device, so the sink opens the device as the day's file.
  fs::create_symlink("/dev/full", tmp / "logs/app_2026-03-12.log");
  auto sink = makeSink(tmp / "logs/app.log", 0, false, day);
  spdlog::logger logger("full", sink);
  logger.set_pattern("%v");
  int errors = 0;
  logger.set_error_handler([&](const std::string&) { ++errors; });
  const std::string line(200, 'x');
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20'000; ++i) {
    logger.log(day, spdlog::source_loc{}, spdlog::level::info, line);
    // Flushing every 1000 lines makes the refused writes happen inside the loop, not only at the
    // end.
    if (i % 1000 == 0) logger.flush();
  }
  logger.flush();
  EXPECT_EQ(errors, 0);
  // 20,000 lines of 200 bytes must pass within 20 seconds, so a refused write may not be slow.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}
