/*
 * Tests the library's logging: a global logger with a daily file and a periodic flusher,
 * per-controller daily file loggers shared through LogRegistry, and error handling when a sink
 * fails. The tests cover file output and line format, a log folder that cannot be created, and an
 * error handler that must not recurse. They check that registry level, pattern and handler changes
 * reach present and later loggers without touching loggers registered with spdlog itself, even
 * while threads log. They also check that LogFlusher survives failing callbacks and never restarts
 * after stop. RegistryDefaults puts the registry settings back after tests that change them.
 */
#include "common/logging.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "common/daily_file_sink.h"
#include "common/log_flusher.h"
#include "common/log_registry.h"
#include "common/temp_dir.h"

using namespace velmora::internal;
using namespace std::chrono_literals;

namespace {

// A sink whose every write fails, like a full disk.
class FailingSink final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  // Throwing from the sink makes spdlog pass the failure to the logger's error handler, which is
  // the path these tests observe.
  void sink_it_(const spdlog::details::log_msg&) override { spdlog::throw_spdlog_ex("disk full"); }
  void flush_() override {}
};

std::string today(const std::string& base) {
  // File names carry the date, so the expected path is computed the way the sink names its file.
  return daily_file_sink::dailyFileName(base, std::chrono::system_clock::now());
}

// Polls without flushing: what is on disk is what the periodic flush put there.
bool appearsWithin(const std::string& path, const std::string& text, std::chrono::milliseconds limit) {
  // Gives up after limit; the 20 ms pause between reads keeps the file from being reopened in a
  // tight loop.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (readFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Waits up to 10 s for an error to have been handled.
bool waitUntilHandled(const std::atomic<int>& handled) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (handled.load() == 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Restores the registry's process-wide settings a test changed.
struct RegistryDefaults {
  ~RegistryDefaults() {
    auto& registry = LogRegistry::instance();
    registry.setLevel(spdlog::level::info);
    registry.setPattern(kLogPattern);
    registry.setErrorHandler(globalLogErrorHandler);
  }
};

}  // namespace

TEST(Logging, GlobalLogIsFlushedPeriodicallyAndReceivesLogErrors) {
  // The global logger is created once per process, so if an earlier test has created it, no fresh
  // file could appear in this directory.
  if (LogRegistry::instance().get("global_logger")) GTEST_SKIP() << "global log created earlier in this process";
  TempDir tmp;
  // The expected file lies under the temp directory, so the relative global log path must resolve
  // against the working directory set here.
  ScopedCwd cwd(tmp.path());
  const std::string file = tmp / today("logs/global_logger.log");

  auto global = globalLogger();
  ASSERT_TRUE(global);
  EXPECT_EQ(global->name(), "global_logger");
  // Repeated calls return the same instance, which is also the one in the registry.
  EXPECT_EQ(global, globalLogger());
  EXPECT_EQ(global, LogRegistry::instance().get("global_logger"));
  EXPECT_TRUE(LogRegistry::instance().flusherRunning());
  EXPECT_EQ(global->level(), spdlog::level::info);
  // Debug is below the info level, so this line must never reach the file.
  global->debug("below the level");
  global->info("uid: {} | first line", "default_uid");
  EXPECT_TRUE(appearsWithin(file, "first line", 10s));
  const std::string text = readFile(file);
  // "[I|YYYY-MM-DD HH:MM:SS.mmm <thread>] <message>\r\n"
  EXPECT_EQ(text.rfind("[I|", 0), 0u) << text;
  // Lines end in CR LF.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(text.find("below the level"), std::string::npos);

  // A robot's log dropped at disconnect neither stops the flush nor takes the global log along.
  auto robot = dailyFileLogger("controller-A", tmp / "robots/controller-A/TarvikSDK.log", 7);
  // The later line must still reach the disk through the periodic flush, although both registry
  // entries are gone.
  LogRegistry::instance().drop("controller-A");
  LogRegistry::instance().drop("global_logger");
  global->info("after the drop");
  EXPECT_TRUE(appearsWithin(file, "after the drop", 10s));

  // A failing logger of the registry reports to the global log.
  auto failing = LogRegistry::instance().getOrCreate(
      "failing", [] { return std::make_shared<spdlog::logger>("failing", std::make_shared<FailingSink>()); });
  failing->info("lost line");
  // The registry's default error handler writes the sink's failure into the global log after this
  // marker.
  EXPECT_TRUE(appearsWithin(file, "*** LOGGER ERROR ***: disk full", 10s));
  LogRegistry::instance().drop("failing");
}

TEST(Logging, UnwritableLogFolderLeavesAWorkingLoggerAndSaysSoOnce) {
  TempDir tmp;
  // A plain file named logs makes creating the folder fail even for root, where a permission
  // change would not.
  touch(tmp / "logs", "a plain file where the folder should be");  // root ignores permissions
  testing::internal::CaptureStderr();
  const std::shared_ptr<spdlog::logger> logger = createGlobalLogger(tmp / "logs/global_logger.log");
  ASSERT_TRUE(logger);
  EXPECT_NO_THROW(logger->error("nowhere to go"));
  EXPECT_NO_THROW(logger->flush());
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.rfind("[*** LOG ERROR ***][SDK error handler] global log disabled: ", 0), 0u) << err;
  // Exactly one stderr line, even though the logger was both written to and flushed after the
  // failure.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

  // A robot logger throws instead, and nothing is left registered under its name.
  EXPECT_THROW(dailyFileLogger("unwritable", tmp / "logs/robot/TarvikSDK.log", 7), spdlog::spdlog_ex);
  EXPECT_FALSE(LogRegistry::instance().get("unwritable"));
}

TEST(Logging, ErrorHandlerDoesNotRecurseWhenItsOwnLogFails) {
  auto victim = std::make_shared<spdlog::logger>("victim", std::make_shared<FailingSink>());
  spdlog::logger* raw = victim.get();
  // The handler logs back into the same failing logger, so reportLogError must stop there and
  // print to stderr.
  victim->set_error_handler([raw](const std::string& message) { reportLogError(*raw, message); });
  testing::internal::CaptureStderr();
  victim->info("first");
  victim->flush();
  victim->info("second");
  const std::string err = testing::internal::GetCapturedStderr();
  // One stderr line per lost line: the failure of logging the failure ends there.
  EXPECT_EQ(err,
            "[*** LOG ERROR ***][SDK error handler] disk full\n"
            "[*** LOG ERROR ***][SDK error handler] disk full\n");
}

TEST(Logging, RegistryGetOrCreateAndSettings) {
  RegistryDefaults restore;
  TempDir tmp;
  auto& registry = LogRegistry::instance();
  // A second robot of the same controller reuses the log, whatever file it asks for.
  auto a = dailyFileLogger("controller-B", tmp / "one/TarvikSDK.log", 3);
  auto b = dailyFileLogger("controller-B", tmp / "two/TarvikSDK.log", 3);
  EXPECT_EQ(a, b);
  EXPECT_FALSE(std::filesystem::exists(tmp / "two"));

  // A throwing factory propagates its exception and registers nothing.
  EXPECT_THROW(
      registry.getOrCreate("throws", []() -> std::shared_ptr<spdlog::logger> { throw std::runtime_error("x"); }),
      std::runtime_error);
  EXPECT_FALSE(registry.get("throws"));

  // Settings reach registered loggers and those registered later, in the library's line format.
  std::ostringstream out;
  // Set before "late" exists, so the checks below show it reaching both the logger registered
  // later and a, which was already registered.
  registry.setLevel(spdlog::level::warn);
  auto late = registry.getOrCreate("late", [&] {
    return std::make_shared<spdlog::logger>("late", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  });
  EXPECT_EQ(a->level(), spdlog::level::warn);
  late->info("filtered");
  late->warn("kept");
  EXPECT_EQ(out.str().find("filtered"), std::string::npos);
  // The default pattern places the message after a closing bracket and ends the line with CR LF.
  EXPECT_NE(out.str().find("] kept\r\n"), std::string::npos) << out.str();
  registry.setPattern("<%v>");
  late->warn("again");
  // A new pattern still gets CR LF, so the line ending does not come from the pattern text.
  EXPECT_NE(out.str().find("<again>\r\n"), std::string::npos) << out.str();

  for (const char* name : {"controller-B", "late"}) registry.drop(name);
  EXPECT_FALSE(registry.get("late"));
}

TEST(Logging, HostSpdlogLoggersKeepTheirSettings) {
  RegistryDefaults restore;
  TempDir tmp;
  ScopedCwd cwd(tmp.path());
  std::ostringstream hostOut;
  auto host = std::make_shared<spdlog::logger>("host", std::make_shared<spdlog::sinks::ostream_sink_mt>(hostOut));
  spdlog::register_logger(host);
  // The host's global level must not be copied onto the host's own logger, and must not be changed
  // by the library.
  spdlog::set_level(spdlog::level::critical);  // the host's own default
  host->set_level(spdlog::level::trace);
  host->set_pattern("host:%v");
  const auto defaultLevel = spdlog::default_logger()->level();

  globalLogger()->info("library logging started");
  auto robot = dailyFileLogger("controller-C", tmp / "robot/TarvikSDK.log", 7);
  auto& registry = LogRegistry::instance();
  registry.setLevel(spdlog::level::err);
  registry.setPattern(kLogPattern);
  registry.setErrorHandler([](const std::string&) {});

  host->trace("t");
  // The host logger keeps its trace level and its own pattern with a plain newline.
  EXPECT_EQ(hostOut.str(), "host:t\n");
  EXPECT_EQ(host->level(), spdlog::level::trace);
  EXPECT_EQ(spdlog::get("host"), host);
  EXPECT_EQ(spdlog::default_logger()->level(), defaultLevel);
  // Library loggers stay out of spdlog's own registry, so spdlog::get cannot see them.
  EXPECT_FALSE(spdlog::get("global_logger"));
  EXPECT_FALSE(spdlog::get("controller-C"));
  registry.drop("controller-C");
  spdlog::drop("host");
  // Puts spdlog's global level back for later tests; the host logger was dropped just above.
  spdlog::set_level(spdlog::level::info);
}

TEST(Logging, SettingsChangeWhileThreadsLogAndFail) {
  RegistryDefaults restore;
  auto& registry = LogRegistry::instance();
  std::atomic<int> handled{0};
  // handled counts the failures of the failing logger; the handler is replaced each round below
  // with an equivalent one.
  registry.setErrorHandler([&](const std::string&) { ++handled; });
  auto failing = registry.getOrCreate(
      "failing-mt", [] { return std::make_shared<spdlog::logger>("failing-mt", std::make_shared<FailingSink>()); });
  std::ostringstream out;
  auto good = registry.getOrCreate("good-mt", [&] {
    return std::make_shared<spdlog::logger>("good-mt", std::make_shared<spdlog::sinks::ostream_sink_mt>(out));
  });

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Each writer logs to both loggers until stop, at error level, so both the err and info rounds
    // let the lines through.
    threads.emplace_back([&, t] {
      for (int n = 0; !stop; ++n) {
        failing->error("thread {} line {}", t, n);
        good->error("thread {} line {}", t, n);
      }
    });
  }
  // Fifty rounds of about 2 ms change the handler, pattern and level and flush all loggers while
  // the writers run; the test passes only if these calls can run alongside logging.
  for (int round = 0; round < 50; ++round) {
    registry.setErrorHandler([&](const std::string&) { ++handled; });
    registry.setPattern(round % 2 ? "%v" : kLogPattern);
    registry.setLevel(round % 2 ? spdlog::level::info : spdlog::level::err);
    registry.flushAll();
    std::this_thread::sleep_for(2ms);
  }
  // However late a busy machine starts the writers, one of them has met the failing sink.
  EXPECT_TRUE(waitUntilHandled(handled));
  stop = true;
  for (auto& thread : threads) thread.join();
  EXPECT_GT(handled.load(), 0);
  registry.drop("failing-mt");
  registry.drop("good-mt");
}

TEST(LogFlusher, RunsDespiteFailuresUntilStoppedForGood) {
  std::atomic<int> runs{0};
  // The callback throws on every run; runs counts the calls.
  LogFlusher flusher(20ms, [&] {
    ++runs;
    throw std::runtime_error("a failing flush does not end the thread");
  });
  flusher.start();
  // Calling start a second time while the flusher runs must not throw.
  flusher.start();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (runs < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_GE(runs.load(), 3);
  flusher.stop();
  const int after = runs;
  flusher.start();  // after the stop at unload nothing may start a thread again
  // 60 ms is three 20 ms periods, long enough for a restarted thread to have run at least once.
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(runs.load(), after);
  EXPECT_FALSE(flusher.running());
}
