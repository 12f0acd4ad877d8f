/*
 * Tests sending a file through the link: an "ix.sdk.transferInit" command announces the file with
 * its length, MD5 and the caller's options, and its bytes travel over the file link to the
 * simulator's file side. Each test writes seeded random files into a temporary directory, sends
 * them with the fixture's options, and then compares what the file side received with what the
 * command log shows. Files that cannot be sent must fail before any announcement or byte leaves.
 * Otherwise the announcement's reply and the file side's verdict decide the returned code.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <velmora/error.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "common/temp_dir.h"
#include "network/xservice/link_fixture.h"
#include "support/link_options.h"
#include "support/process_stats.h"
#include "support/xservice_probe.h"
#include "velmora_sim/md5.h"

using velmora::internal::makeErrorCode;
using velmora::internal::XService;
using velmora::internal::XServiceProbe;
using velmora_sim::Behaviour;
using velmora_sim::Exchange;
using velmora_sim::Verdict;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kLimit = XService::kMaxFileLength;

class XServiceFileTest : public LinkTest {
 protected:
  XServiceFileTest() {
    // These options are passed to every sendFile call, and the first test finds them inside the
    // announcement next to len and md5.
    options["file_name"] = "prog.zip";
    options["function"] = "import_project";
    options["overwrite"] = true;
  }

  // A fixed seed gives the same bytes every run, and different seeds keep files apart. The bytes
  // are returned so that tests can compare them with what arrived.
  std::string write(const std::string& name, std::size_t size, std::uint32_t seed = 1) {
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (auto& b : bytes) b = static_cast<char>(random());
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
  }

  std::error_code send(const std::string& path, std::uint64_t limit = kLimit) { return send(link, path, limit); }
  // Lets a case pick a link built with short waits instead of the fixture's link.
  std::error_code send(velmora::internal::XService& through, const std::string& path, std::uint64_t limit = kLimit) {
    std::error_code ec;
    through.sendFile(path, limit, options, ec);
    return ec;
  }

  // Counts the announcements the simulator logged.
  std::size_t announcements() { return command().log().count("ix.sdk.transferInit"); }

  TempDir dir;
  Json::Value options;
};

}  // namespace

TEST_F(XServiceFileTest, AFileAtTheLimitArrivesWholeWithItsDigestAndAnnouncement) {
  const std::string bytes = write("limit.bin", kLimit);
  EXPECT_FALSE(send(dir / "limit.bin"));
  const auto files = this->files().received();
  ASSERT_EQ(files.size(), 1u);
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of data.
  EXPECT_TRUE(files[0].bytes == bytes) << "the simulator got other bytes";
  const auto announcement = command().log().withKey("ix.sdk.transferInit");
  ASSERT_EQ(announcement.size(), 1u);
  // The literal len must equal the file's size, which is kLimit, so this line also pins kLimit at
  // 10485760. The id is whichever one the link stamped.
  EXPECT_EQ(announcement[0].raw, R"({"c":{"ix.sdk.transferInit":{"function":"import_project","len":10485760,"md5":")" +
                                     velmora_sim::md5Hex(bytes) + R"(","name":"prog.zip","overwrite":true}},"id":)" +
                                     announcement[0].id.asString() + "}\r");
}

TEST_F(XServiceFileTest, FilesThatCannotGoFailBeforeAnythingIsSent) {
  write("over.bin", kLimit + 1);
  write("empty.bin", 0);
  write("small.bin", 1001);
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string path;
    std::uint64_t limit;
    int expected;
  };
  // The size cases are kLimit+1 bytes, 1001 bytes against a caller's limit of 1000, and an empty
  // file. A missing path and a folder expect the same code.
  std::vector<Case> cases = {
      {"one byte over the limit", dir / "over.bin", kLimit, -283},
      {"one byte over a caller's limit", dir / "small.bin", 1000, -283},
      {"empty", dir / "empty.bin", kLimit, -283},
      {"missing", dir / "missing.bin", kLimit, -280},
      {"a folder", dir / "folder", kLimit, -280},
  };
  write("locked.bin", 10);
  ::chmod((dir / "locked.bin").c_str(), 0);
  // chmod 0 does not stop root from reading, so the unreadable case is added only for other users.
  if (::geteuid() != 0) cases.push_back({"unreadable", dir / "locked.bin", kLimit, -280});
  // A kernel attribute claims a page and yields a few bytes: a read that comes up short.
  for (const char* path : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling"}) {
    struct stat status {};
    // The case uses the first readable attribute that stat reports as 4096 bytes. If neither
    // exists, the short-read case is skipped.
    if (::stat(path, &status) == 0 && status.st_size == 4096 && ::access(path, R_OK) == 0) {
      cases.push_back({"short read", path, kLimit, -284});
      break;
    }
  }
  for (const auto& c : cases) EXPECT_EQ(send(c.path, c.limit), makeErrorCode(c.expected)) << c.name;
  // The pause gives any wrongly sent announcement or byte time to reach the simulator before the
  // checks.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(announcements(), 0u);
  EXPECT_TRUE(files().received().empty());
  EXPECT_EQ(files().strayBytes(), 0u);
}

// Each case runs on a link whose waits are long except the one the case must run into: an
// answer that comes is never beaten by a wait on a busy machine.
TEST_F(XServiceFileTest, TheAnnouncementAndTheVerdictDecideTheCode) {
  write("a.bin", 300);
  velmora::internal::XService noAnswer(withRequestWait(150ms));
  start(noAnswer, 2);
  velmora::internal::LinkOptions shortVerdict;
  shortVerdict.fileVerdictWait = 300ms;
  velmora::internal::XService noVerdict(shortVerdict);
  start(noVerdict, 3);
  // The scripted announcement tells the file side to expect len bytes and answer with the given
  // verdict. It then replies 0 so the link goes on to send.
  auto armWith = [this](Verdict verdict) {
    return Behaviour::handle([this, verdict](Exchange& x) {
      files().expect(x.request().payload["len"].asUInt64(), verdict);
      x.reply(0);
    });
  };
  struct Case {
    const char* name;
    Behaviour announcement;
    int expected;
    bool bytesSent;
    velmora::internal::XService& through;
  };
  const std::vector<Case> cases = {
      {"refused by the controller", Behaviour::reply(-7), -7, false, link},
      {"reply without the key", Behaviour::handle([](Exchange& x) {
         Json::Value message;
         message["c"]["other"] = 0;
         x.replyMessage(message);
       }),
       257, false, link},
      {"no answer", Behaviour::silent(), 263, false, noAnswer},
      {"verdict error", armWith(Verdict::error()), -284, true, link},
      {"file link closed", armWith(Verdict::close()), -284, true, link},
      {"no verdict", armWith(Verdict::silent()), -285, true, noVerdict},
      {"success", armWith(Verdict::success()), 0, true, link},
  };
  // received counts the cases that sent bytes, and each of those must add one whole file with no
  // stray bytes.
  std::size_t received = 0;
  for (const auto& c : cases) {
    command().script("ix.sdk.transferInit", c.announcement.times(1));
    EXPECT_EQ(send(c.through, dir / "a.bin"), makeErrorCode(c.expected)) << c.name;
    if (c.bytesSent) {
      // The bytes may still be on their way when a wait ran out on the link's side.
      EXPECT_TRUE(files().waitForFile(++received, 10s)) << c.name;
    }
    EXPECT_EQ(files().received().size(), received) << c.name;
    EXPECT_EQ(files().strayBytes(), 0u) << c.name;
  }
}

TEST_F(XServiceFileTest, AFileLinkThatCannotStartGives256WithoutAnAnnouncement) {
  write("a.bin", 10);
  files().refuse(true);
  files().dropConnections();
  // The file link is waited into state 2 after its restart is refused, so the send meets a file
  // link that cannot start.
  ASSERT_TRUE(waitUntil([&] { return XServiceProbe::fileLink(link).linkState == 2; }, 10s));
  EXPECT_EQ(send(dir / "a.bin"), makeErrorCode(256));
  EXPECT_EQ(announcements(), 0u);
  files().refuse(false);
  EXPECT_FALSE(send(dir / "a.bin")) << "the next transfer starts the file link again";
}

TEST_F(XServiceFileTest, TransfersFromTwoThreadsNeverInterleave) {
  // 3 MiB and 2 MiB files with different seeds. Each must arrive whole, in either order, which
  // rules out interleaved chunks.
  const std::string first = write("first.bin", 3 << 20, 1);
  const std::string second = write("second.bin", 2 << 20, 2);
  std::error_code a, b;
  std::thread one([&] { a = send(dir / "first.bin"); });
  std::thread two([&] { b = send(dir / "second.bin"); });
  one.join();
  two.join();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  const auto files = this->files().received();
  ASSERT_EQ(files.size(), 2u);
  const bool inOrder = files[0].bytes == first && files[1].bytes == second;
  const bool swapped = files[0].bytes == second && files[1].bytes == first;
  EXPECT_TRUE(inOrder || swapped);
}
