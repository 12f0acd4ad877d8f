/*
 * These tests cover `linkFailureCause`, which turns an error code into a prefix telling the user
 * what to check, and `LinkFailureLog`, which logs a run of identical connect failures once and
 * ignores losses the library caused. A last test drives an XService against the simulator: it
 * refuses a start, then drops a live link, and reads the log lines produced. LeveledLines captures
 * the global log for the lifetime of a test so its lines can be searched by substring.
 */
#include <gmock/gmock.h>
#include <spdlog/sinks/base_sink.h>

#include <asio/error.hpp>

#include <cerrno>
#include <mutex>
#include <string>
#include <vector>

#include "common/case_name.h"
#include "network/link_failure.h"
#include "network/xservice/xservice.h"
#include "support/log_capture.h"
#include "support/process_stats.h"
#include "support/sim_fixture.h"

using velmora::internal::linkFailureCause;
using velmora::internal::LinkFailureLog;
using velmora::internal::XService;
using namespace std::chrono_literals;

namespace {

// The global log's lines with their level letter in front ("E uid: ..."), so a test can tell an
// error line from the info lines around it.
class LeveledLines {
 public:
  // Capture runs from construction until the destructor detaches the sink. Copying is deleted
  // because two owners would detach the same sink twice.
  LeveledLines() : sink_(std::make_shared<Sink>()) { attachToGlobalLog(sink_); }
  ~LeveledLines() { detachFromGlobalLog(sink_); }
  LeveledLines(const LeveledLines&) = delete;
  LeveledLines& operator=(const LeveledLines&) = delete;

  // Searches a copy taken under the sink's lock, so logging threads may keep appending while the
  // search runs.
  std::vector<std::string> matching(const std::string& piece) const {
    std::vector<std::string> found;
    for (const std::string& line : sink_->snapshot()) {
      if (line.find(piece) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  // base_sink holds `mutex_` around `sink_it_`, which is the same mutex `snapshot` takes.
  struct Sink final : spdlog::sinks::base_sink<std::mutex> {
    std::vector<std::string> lines;
    std::vector<std::string> snapshot() {
      std::lock_guard<std::mutex> lock(mutex_);
      return lines;
    }

   protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
      // Only error and info get letters; every other level shows as '?'. Only the message payload
      // is kept, without spdlog's formatting pattern.
      const char level = msg.level == spdlog::level::err ? 'E' : msg.level == spdlog::level::info ? 'I' : '?';
      lines.push_back(std::string(1, level) + " " + std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

struct CauseCase {
  const char* name;
  std::error_code ec;
  // Chooses between the wording for a failed connect and the wording for a link that was already
  // up. For example, ETIMEDOUT while connected reads "the controller stopped answering".
  bool connecting;
  const char* starts;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const CauseCase& c, std::ostream* out) { *out << c.name; }

std::error_code sys(int value) { return {value, std::system_category()}; }

// Resets and broken pipes share one text, and the two unreachable codes share another. An unlisted
// code such as EACCES falls back to the error's own message.
const CauseCase kCauses[] = {
    {"refused", sys(ECONNREFUSED), true, "refused (the address answers, but nothing listens"},
    {"network unreachable", sys(ENETUNREACH), true, "unreachable (no route"},
    {"host unreachable", sys(EHOSTUNREACH), true, "unreachable (no route"},
    {"connect timer", asio::error::timed_out, true, "timed out (no answer from that address"},
    {"keep-alive gave up", sys(ETIMEDOUT), false, "timed out (the controller stopped answering"},
    {"reset", sys(ECONNRESET), false, "reset by the peer"},
    {"broken pipe", sys(EPIPE), false, "reset by the peer"},
    {"closed", asio::error::eof, false, "closed by the peer"},
    {"name unknown", asio::error::host_not_found, true, "host not found"},
    {"generic refused", std::make_error_code(std::errc::connection_refused), true, "refused"},
    {"anything else", sys(EACCES), true, "Permission denied"},
};

class Causes : public ::testing::TestWithParam<CauseCase> {};

TEST_P(Causes, SayWhatToCheck) {
  const CauseCase& c = GetParam();
  EXPECT_THAT(linkFailureCause(c.ec, c.connecting), ::testing::StartsWith(c.starts));
}

INSTANTIATE_TEST_SUITE_P(LinkFailure, Causes, ::testing::ValuesIn(kCauses),
                         [](const auto& info) { return velmora_test::caseName(info.param.name); });

// Five refusals give one line, and a new cause is logged straight away. The empty code marks a
// connection, so the refusal after it counts again, making three error lines in all.
TEST(LinkFailureLog, ARunOfOneCauseIsLoggedOnceAndANewCauseAtOnce) {
  LeveledLines log;
  LinkFailureLog failures("testLink");
  for (int i = 0; i < 5; ++i) failures.attempted("192.0.2.7", 6666, sys(ECONNREFUSED));
  EXPECT_EQ(log.matching("testLink 192.0.2.7:6666 connect failed: refused").size(), 1u);
  failures.attempted("192.0.2.7", 6666, asio::error::timed_out);
  EXPECT_EQ(log.matching("testLink 192.0.2.7:6666 connect failed: timed out").size(), 1u);
  // A connection ends the run: the next failure is news again.
  failures.attempted("192.0.2.7", 6666, std::error_code());
  failures.attempted("192.0.2.7", 6666, sys(ECONNREFUSED));
  const auto lines = log.matching("testLink 192.0.2.7:6666 connect failed");
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) EXPECT_EQ(line[0], 'E') << line;
}

TEST(LinkFailureLog, ALossIsLoggedUnlessTheLibraryEndedTheLink) {
  LeveledLines log;
  LinkFailureLog failures("testLink");
  // Neither an aborted operation nor an empty code counts as a loss, so nothing is logged for
  // them.
  failures.lost("192.0.2.8", 1337, asio::error::operation_aborted);
  failures.lost("192.0.2.8", 1337, std::error_code());
  EXPECT_TRUE(log.matching("testLink 192.0.2.8").empty());
  failures.lost("192.0.2.8", 1337, sys(ECONNRESET));
  const auto lines = log.matching("testLink 192.0.2.8:1337 link lost: reset by the peer");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0][0], 'E');
}

using LinkFailureLines = SimTest;

TEST_F(LinkFailureLines, ARefusedStartAndALostLinkSayWhereAndWhy) {
  LeveledLines log;
  XService link;
  link.connect(address(), 6666);
  command().refuse(true);
  std::error_code ec;
  link.start(ec);
  EXPECT_EQ(ec.value(), 256);
  // Lines name the service, address and port after the "uid: default_uid | " prefix checked below.
  const std::string where = "xService " + address() + ":6666 ";
  EXPECT_THAT(
      log.matching(where + "connect failed"),
      ::testing::ElementsAre(::testing::StartsWith("E uid: default_uid | " + where + "connect failed: refused")));

  command().refuse(false);
  link.start(ec);
  ASSERT_FALSE(ec);
  // Dropped once the simulator holds it: the client may be connected before the accept is seen.
  ASSERT_TRUE(command().waitForOpenConnections(1, 5s));
  command().dropConnections();
  ASSERT_TRUE(waitUntil([&] { return !log.matching(where + "link lost").empty(); }, 5s));
  EXPECT_THAT(log.matching(where + "link lost")[0],
              ::testing::StartsWith("E uid: default_uid | " + where + "link lost: "));
  // The link comes back by itself; the stop that ends it here is the program's, not a loss.
  ASSERT_TRUE(waitUntil([&] { return link.isConnected(); }, 5s));
  // The program's own stop must not add a second "link lost" line.
  link.stop();
  EXPECT_EQ(log.matching(where + "link lost").size(), 1u);
}

}  // namespace
