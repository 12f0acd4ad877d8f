#include "network/tcp/park_ticker.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "network/tcp/tcp_core.h"

namespace velmora::internal {

namespace {

using Clock = std::chrono::steady_clock;

struct Ticker {
  std::mutex mutex;
  std::condition_variable parked;  // the first client was added to an empty list
  // Added to by any thread, taken from by the ticker's thread alone: the entries it looks at
  // keep their places while others are added behind them.
  std::vector<std::weak_ptr<TcpClient::Core>> watched;
  bool running = false;
};

// Never destroyed, and its thread never joined (as the I/O threads' pool): clients may be parked
// while the process ends.
Ticker& ticker() {
  static Ticker* const instance = new Ticker;
  return *instance;
}

void tickerMain(Ticker& t) {
  std::vector<std::weak_ptr<TcpClient::Core>> batch;
  std::vector<bool> done;
  auto next = Clock::now();
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(t.mutex);
      if (t.watched.empty()) {
        t.parked.wait(lock, [&t] { return !t.watched.empty(); });
        next = Clock::now();
      }
      batch.assign(t.watched.begin(), t.watched.end());
    }
    // A tick after the last look, or after the first client came; one held up by the machine
    // is not made up for with a burst.
    next = std::max(next + ParkTicker::kTick, Clock::now());
    std::this_thread::sleep_until(next);
    done.assign(batch.size(), false);
    for (std::size_t i = 0; i < batch.size(); ++i) {
      // A client gone meanwhile is done with; one whose owner lets go during the look ends
      // here, which its destructor allows on any thread.
      const std::shared_ptr<TcpClient::Core> client = batch[i].lock();
      done[i] = !client || !client->tickParked(Clock::now());
    }
    batch.clear();
    std::lock_guard<std::mutex> lock(t.mutex);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < t.watched.size(); ++i) {
      if (i < done.size() && done[i]) continue;
      if (kept != i) t.watched[kept] = std::move(t.watched[i]);
      ++kept;
    }
    t.watched.resize(kept);
  }
}

}  // namespace

bool ParkTicker::watch(std::weak_ptr<TcpClient::Core> client) noexcept {
  Ticker& t = ticker();
  try {
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.running) {
      std::thread(tickerMain, std::ref(t)).detach();
      t.running = true;
    }
    t.watched.push_back(std::move(client));
    if (t.watched.size() == 1) t.parked.notify_one();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace velmora::internal
