// link_faults: what a program meets when a cell's network fails under it, measured once per
// row against `velmora-sim` as a process of its own, in a network namespace of its own (it
// starts itself again inside one; root needed) where iptables rules pull the cable: every packet
// to or from the controller's address dropped, both ways, no reset.
//
// Rows (all by default, or those named on the command line):
//   pull30   a 30 s pull under load (two threads of requests, a motion call every 5 s): when the
//            link was found lost, when the first request succeeded after the cable came back,
//            and how many motion calls that failed reached the controller later anyway
//   off      the controller switched off silently under load (the cable never comes back): when
//            it was found lost (up to VELMORA_LINK_FAULTS_OFF_SECONDS, 120 by default)
//   idle60   a 60 s pull of an idle link: when it was found lost, the first success after
//   reboot   the controller restarted behind a 20 s pull under load: the first success after
//            the cable came back
//   stream   10% of the stream's datagrams 5 ms late and 5% twice: states handed out older than
//            the one before, and the same again
// Public API only, so it builds against any version of the library (one line):
//   c++ -std=c++17 -O2 -Iinclude -Ibench -DVELMORA_SIM_PROGRAM='"build/sim/velmora-sim"'
//   bench/link_faults.cpp -Lbuild/src -lvelmora -lpthread

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <velmora/exception.h>
#include <velmora/robots.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_common.h"

namespace {

using bench::Clock;
using namespace std::chrono_literals;

constexpr const char* kChild = "VELMORA_LINK_FAULTS_CHILD";

double since(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

bool loopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
  if (fd >= 0) ::close(fd);
  return up;
}

// Both ways: the library's packets go to the controller's address, the controller's leave from
// it (on loopback the library's own source address is the system's choice).
bool iptables(const char* action, const std::string& address) {
  bool ok = true;
  for (const char* side : {"-d", "-s"}) {
    const std::string command = std::string("iptables -w ") + action + " INPUT " + side + " " + address + " -j DROP";
    ok = std::system(command.c_str()) == 0 && ok;
  }
  return ok;
}

// The requests the simulator printed (--verbose), stamped as they were read.
class RequestRecord {
 public:
  explicit RequestRecord(int fd) : thread_([this, fd] { read(fd); }) {}
  ~RequestRecord() {
    stop_ = true;
    thread_.join();
  }
  // The first line holding `marker` read after `after`, if any.
  std::optional<Clock::time_point> seen(const std::string& marker, Clock::time_point after) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& [at, line] : lines_) {
      if (at > after && line.find(marker) != std::string::npos) return at;
    }
    return std::nullopt;
  }

 private:
  void read(int fd) {
    std::string pending;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n <= 0) return;
      pending.append(chunk, static_cast<std::size_t>(n));
      for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(Clock::now(), pending.substr(0, end));
        pending.erase(0, end + 1);
      }
    }
  }
  std::mutex mutex_;
  std::vector<std::pair<Clock::time_point, std::string>> lines_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A controller (restartable on the same address) with the record of what it received.
struct Controller {
  std::vector<std::string> options;
  std::unique_ptr<bench::SimProcess> process;
  std::unique_ptr<RequestRecord> record;
  std::vector<std::unique_ptr<RequestRecord>> oldRecords;  // of controllers restarted since

  explicit Controller(std::vector<std::string> extra) : options(std::move(extra)) { start(); }
  void start() {
    std::vector<std::string> args = {"--arm", "identity", "--verbose"};
    args.insert(args.end(), options.begin(), options.end());
    process = std::make_unique<bench::SimProcess>(args);
    record = std::make_unique<RequestRecord>(process->output());
  }
  void restart() {
    oldRecords.push_back(std::move(record));
    process.reset();
    start();
  }
  std::optional<Clock::time_point> seen(const std::string& marker, Clock::time_point after) {
    auto at = record->seen(marker, after);
    for (auto& old : oldRecords) {
      if (!at) at = old->seen(marker, after);
    }
    return at;
  }
};

struct Events {
  std::mutex mutex;
  std::vector<std::pair<bool, Clock::time_point>> list;
  std::optional<Clock::time_point> first(bool up, Clock::time_point after) {
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [isUp, at] : list) {
      if (isUp == up && at >= after) return at;
    }
    return std::nullopt;
  }
};

struct PullRow {
  const char* name;
  std::chrono::seconds pull;
  bool load;
  bool plugIn;
  bool reboot;
};

std::string seconds(const std::optional<double>& value, const char* none) {
  if (!value) return none;
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", *value);
  return text;
}

bool runPull(const PullRow& row) {
  Controller controller({});
  const std::string address = controller.process->address();
  velmora::OstraMaxRobot robot(address, address);
  Events events;
  robot.setConnectionHandler([&](bool up) {
    std::lock_guard<std::mutex> lock(events.mutex);
    events.list.emplace_back(up, Clock::now());
  });

  struct Outcome {
    Clock::time_point ended;
    int code;
  };
  std::mutex outcomesMutex;
  std::vector<Outcome> outcomes;
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int t = 0; row.load && t < 2; ++t) {
    load.emplace_back([&] {
      while (!stop) {
        std::error_code ec;
        robot.powerState(ec);
        {
          std::lock_guard<std::mutex> lock(outcomesMutex);
          outcomes.push_back({Clock::now(), ec.value()});
        }
        if (ec) std::this_thread::sleep_for(20ms);
      }
    });
  }
  std::this_thread::sleep_for(1s);

  if (!iptables("-I", address)) return false;
  const auto pulled = Clock::now();
  // Motion calls through the pulled cable, each with a value of its own.
  struct Call {
    std::string marker;
    Clock::time_point ended;
    int code;
  };
  std::vector<Call> calls;
  std::vector<std::string> appended;
  int n = 0;
  bool rebooted = false;
  const auto offBound = std::chrono::seconds(bench::envOr("VELMORA_LINK_FAULTS_OFF_SECONDS", 120));
  while (true) {
    const auto now = Clock::now();
    if (row.plugIn && now - pulled >= row.pull) break;
    if (!row.plugIn && (events.first(false, pulled) || now - pulled >= offBound)) break;
    if (row.reboot && !rebooted && now - pulled >= 2s) {
      controller.restart();  // same address: the first free one of the namespace
      rebooted = true;
    }
    if (row.load) {
      ++n;
      const double speed = 1000 + n;
      std::error_code ec;
      robot.setDefaultSpeed(speed, ec);
      char marker[64];
      std::snprintf(marker, sizeof marker, "\"move.default_speed\":%.3f", speed / 1000.0);
      calls.push_back({marker, Clock::now(), ec.value()});
      velmora::MoveAbsJCommand command(velmora::JointPosition(std::vector<double>(7, 0.01 * n)), 100, 0);
      command.customInfo = "pulled-" + std::to_string(n);
      std::string id;
      robot.moveAppend(std::vector<velmora::MoveAbsJCommand>{command}, id, ec);
      if (!ec) appended.push_back("\"pulled-" + std::to_string(n) + "\"");
      const auto next = now + 5s;
      while (Clock::now() < next && (row.plugIn ? Clock::now() - pulled < row.pull : !events.first(false, pulled))) {
        std::this_thread::sleep_for(50ms);
      }
    } else {
      std::this_thread::sleep_for(100ms);
    }
  }
  const auto lost = events.first(false, pulled);
  std::optional<double> lostAfter;
  if (lost) lostAfter = since(pulled, *lost);

  std::optional<double> firstSuccess;
  if (row.plugIn) {
    const auto plugged = Clock::now();  // the cable goes back in as the rules go
    if (!iptables("-D", address)) return false;
    const auto bound = plugged + 180s;
    while (Clock::now() < bound && !firstSuccess) {
      if (!row.load) {
        std::error_code ec;
        robot.powerState(ec);
        if (!ec) firstSuccess = since(plugged, Clock::now());
        if (ec) std::this_thread::sleep_for(20ms);
        continue;
      }
      {
        std::lock_guard<std::mutex> lock(outcomesMutex);
        for (const auto& o : outcomes) {
          if (o.code == 0 && o.ended >= plugged && (!firstSuccess || since(plugged, o.ended) < *firstSuccess)) {
            firstSuccess = since(plugged, o.ended);
          }
        }
      }
      std::this_thread::sleep_for(20ms);
    }
    std::this_thread::sleep_for(5s);  // whatever was to come late comes right after the link
  } else {
    iptables("-D", address);
  }
  stop = true;
  for (auto& t : load) t.join();

  int failed = 0, executedLater = 0, appendedLater = 0;
  for (const auto& c : calls) {
    if (c.code == 0) continue;
    ++failed;
    if (controller.seen(c.marker, c.ended)) ++executedLater;
  }
  for (const auto& marker : appended) {
    if (controller.seen(marker, pulled)) ++appendedLater;
  }
  std::printf(
      "%s: lost_after_s=%s first_success_after_plug_s=%s failed_motion_calls=%d executed_later=%d"
      " appended_into_the_pull=%zu arrived=%d\n",
      row.name, seconds(lostAfter, "none").c_str(), row.plugIn ? seconds(firstSuccess, "none").c_str() : "-", failed,
      executedLater, appended.size(), appendedLater);
  std::fflush(stdout);
  return true;
}

bool runStream() {
  Controller controller({"--stream-late", "10", "--stream-twice", "5", "--stream-late-ms", "5"});
  const std::string address = controller.process->address();
  velmora::OstraMaxRobot robot(address, address);
  robot.startReceiveRobotState(1ms, {"q_m"});
  std::uint64_t last = 0;
  int states = 0, older = 0, same = 0;
  const int wanted = static_cast<int>(bench::envOr("VELMORA_LINK_FAULTS_STATES", 10000));
  const auto bound = Clock::now() + 120s;
  while (states < wanted && Clock::now() < bound) {
    if (robot.updateRobotState(100ms) == 0) continue;
    std::uint64_t ts = 0;
    robot.getStateData("ts", ts);
    if (states > 0 && ts < last) ++older;
    if (states > 0 && ts == last) ++same;
    last = ts;
    ++states;
  }
  robot.stopReceiveRobotState();
  std::printf("stream: states=%d older_than_last=%d (%.1f%%) repeated=%d (%.1f%%)\n", states, older,
              states ? 100.0 * older / states : 0.0, same, states ? 100.0 * same / states : 0.0);
  std::fflush(stdout);
  return true;
}

int runRows(const std::set<std::string>& asked) {
  const PullRow rows[] = {
      {"pull30", 30s, true, true, false},
      {"off", 0s, true, false, false},
      {"idle60", 60s, false, true, false},
      {"reboot", 20s, true, true, true},
  };
  bool ok = true;
  for (const auto& row : rows) {
    if (!asked.empty() && asked.count(row.name) == 0) continue;
    try {
      ok = runPull(row) && ok;
    } catch (const std::exception& e) {
      std::printf("%s: failed: %s\n", row.name, e.what());
      ok = false;
    }
  }
  if (asked.empty() || asked.count("stream") != 0) {
    try {
      ok = runStream() && ok;
    } catch (const std::exception& e) {
      std::printf("stream: failed: %s\n", e.what());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::set<std::string> asked(argv + 1, argv + argc);
  if (std::getenv(kChild) != nullptr) {
    if (!loopbackUp()) {
      std::fprintf(stderr, "link_faults: the namespace's loopback did not come up\n");
      return 1;
    }
    bench::Scratch scratch("link-faults");
    return runRows(asked);
  }
  if (::geteuid() != 0) {
    std::fprintf(stderr, "link_faults: needs root (a network namespace and an iptables rule of its own)\n");
    return 2;
  }
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::unshare(CLONE_NEWNET) != 0) {
      std::perror("link_faults: unshare");
      ::_exit(2);
    }
    ::setenv(kChild, "1", 1);
    ::execv("/proc/self/exe", argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
