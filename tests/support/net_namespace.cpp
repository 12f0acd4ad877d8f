/*
 * Runs one test again in a child copy of the test program that made its own network namespace, and
 * cuts a controller's address there with iptables DROP rules. runInOwnNetNamespace builds the
 * child's environment and arguments before forking; the child sends its output into a pipe,
 * unshares the network and execs /proc/self/exe filtered to the current test. The parent reads
 * that output until the bound, reaps the child, relays the output and turns the exit status into a
 * skip, a failure or a pass. In the child, inOwnNetNamespace sees the marker variable and brings
 * loopback up once; Cable adds or deletes one rule per direction through rule, which spawns
 * iptables and waits for it.
 */
#include "support/net_namespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <vector>

extern char** environ;

namespace {

// Only whether this is set is tested, never its value.
constexpr const char* kChildVariable = "VELMORA_NETNS_CHILD";
// The child's exit status when the namespace could not be made: the test is skipped.
constexpr int kNoNamespace = 77;

using Clock = std::chrono::steady_clock;

// Adds /usr/sbin and /sbin after PATH, which a PATH may not reach; returns an empty string when no
// directory holds an executable of that name, and both callers take that as iptables missing.
std::string findProgram(const std::string& name) {
  std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  path += ":/usr/sbin:/sbin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// A fresh namespace's loopback is down: sets IFF_UP only when the read flags lack it, and gives
// false when the socket or either ioctl fails.
bool bringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  if (up && (request.ifr_flags & IFF_UP) == 0) {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  }
  ::close(fd);
  return up;
}

// Kills and reaps the child on every path out of the parent's side.
struct ChildGuard {
  pid_t pid = -1;
  int status = 0;
  bool reaped = false;
  ~ChildGuard() {
    if (pid <= 0 || reaped) return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

bool inOwnNetNamespace() {
  // Static, so loopback is brought up on the first call only; a failure to bring it up fails the
  // test but still answers true, so the body runs in the child instead of spawning another.
  static const bool child = [] {
    if (std::getenv(kChildVariable) == nullptr) return false;
    if (!bringLoopbackUp()) ADD_FAILURE() << "the namespace's loopback did not come up";
    return true;
  }();
  return child;
}

void runInOwnNetNamespace(std::chrono::seconds bound) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root: the cable is pulled with an iptables rule in a network namespace of the test's own";
  }
  if (findProgram("iptables").empty()) GTEST_SKIP() << "needs iptables (tools/setup-deps.sh installs it)";
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string self = "/proc/self/exe";
  std::string child = std::string(kChildVariable) + "=1";

  // Everything the child needs is made before the fork: between the fork and the exec it makes
  // only system calls (the test program has threads).
  std::vector<std::string> environment;
  // Any marker already in the environment is dropped, so the child gets exactly one.
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, kChildVariable, std::strlen(kChildVariable)) != 0) environment.emplace_back(*e);
  }
  environment.push_back(child);
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The filter limits the child to this one test, e.g. "--gtest_filter=LinkFaultTest.Something".
  char* argv[] = {self.data(), filter.data(), nullptr};

  Fd read;
  int out[2];
  // With O_CLOEXEC the exec'd child keeps the pipe only as its dup2 copies on stdout and stderr,
  // which do not inherit close-on-exec, so the read end sees end of file once the child closes
  // them.
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  read.fd = out[0];
  ChildGuard guard;
  guard.pid = ::fork();
  if (guard.pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    // A failed unshare exits with 77, which the parent turns into a skip; a failed exec exits with
    // 127 and shows as a failure.
    if (::unshare(CLONE_NEWNET) != 0) ::_exit(kNoNamespace);
    ::execve("/proc/self/exe", argv, envp.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its write end above, so only the child holds one open; a failed fork
  // leaves pid at -1 and the guard does nothing.
  ASSERT_GT(guard.pid, 0) << std::strerror(errno);

  std::string output;
  const auto deadline = Clock::now() + bound;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{read.fd, POLLIN, 0};
    // Polls in slices of at most one second; a timeout or an interrupted poll only rechecks the
    // deadline.
    if (::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000))) <= 0) continue;
    char chunk[4096];
    const ssize_t n = ::read(read.fd, chunk, sizeof chunk);
    if (n <= 0) break;  // the child is done writing: it ends now
    output.append(chunk, static_cast<std::size_t>(n));
  }
  bool ended = false;
  // The child gets five seconds past the deadline to exit, checked every 10 ms; if it does not,
  // the ASSERT below returns and the guard kills and reaps it.
  while (Clock::now() < deadline + std::chrono::seconds(5)) {
    if (::waitpid(guard.pid, &guard.status, WNOHANG) == guard.pid) {
      ended = guard.reaped = true;
      break;
    }
    ::usleep(10'000);
  }
  std::cout << "---- in a network namespace of its own ----\n" << output << "---- end ----" << std::endl;
  ASSERT_TRUE(ended) << "the test did not end within " << bound.count() << " s";
  ASSERT_TRUE(WIFEXITED(guard.status)) << "the test ended by signal " << WTERMSIG(guard.status);
  if (WEXITSTATUS(guard.status) == kNoNamespace) GTEST_SKIP() << "no network namespace could be made here";
  // A test skipped inside the child still exits 0, so only the marker in its output tells a skip
  // from a pass.
  if (output.find("[  SKIPPED ]") != std::string::npos && WEXITSTATUS(guard.status) == 0) {
    GTEST_SKIP() << "skipped in its namespace";
  }
  EXPECT_EQ(WEXITSTATUS(guard.status), 0) << "failed in its namespace (its output is above)";
  // A filter that matches nothing also exits 0; this catches it.
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << "it ran no test";
}

Cable::Cable(std::string controllerAddress) : address_(std::move(controllerAddress)) {}

Cable::~Cable() { plugIn(); }

// When the second rule fails the first is deleted again, so a refused pull leaves neither rule in
// place.
bool Cable::pull() {
  if (pulled_) return true;
  pulled_ = rule("-I", "-d");
  if (pulled_ && !rule("-I", "-s")) {
    rule("-D", "-d");
    pulled_ = false;
  }
  return pulled_;
}

// Both deletions are tried even when the first fails; the cable stays pulled unless both succeed.
bool Cable::plugIn() {
  if (!pulled_) return true;
  const bool to = rule("-D", "-d");
  const bool from = rule("-D", "-s");
  pulled_ = !(to && from);
  return !pulled_;
}

bool Cable::rule(const char* action, const char* direction) {
  // Looked up once per process; an empty result makes every call fail below.
  static const std::string iptables = findProgram("iptables");
  // On loopback the library's packets go to the controller's address and the controller's
  // leave from it (the library's own source address is the system's choice): one rule each way.
  std::string program = iptables;
  std::string wait = "-w";
  std::string chain = "INPUT";
  std::string act = action;
  std::string side = direction;
  std::string address = address_;
  std::string jump = "-j";
  std::string drop = "DROP";
  char* argv[] = {program.data(), wait.data(), act.data(),  chain.data(), side.data(),
                  address.data(), jump.data(), drop.data(), nullptr};
  pid_t pid = 0;
  if (program.empty() || ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
    ADD_FAILURE() << "cannot run iptables";
    return false;
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A nonzero exit or an end by signal both count as refused.
  const bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(done) << "iptables " << action << " INPUT " << direction << " " << address_ << " -j DROP failed";
  return done;
}
