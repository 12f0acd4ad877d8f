#include "network/tcp/loop_descriptors.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <mutex>

namespace velmora::internal {

namespace {

// Enough for the links of a few robots reconnected at once; more are closed.
constexpr std::size_t kKept = 16;

struct Kept {
  std::mutex mutex;
  std::array<LoopDescriptors, kKept> sets{};
  std::size_t count = 0;
};

Kept& kept() {
  static Kept* const pool = new Kept;  // never destroyed: clients may end during exit
  return *pool;
}

void closeAll(const LoopDescriptors& set) noexcept {
  if (set.wake >= 0) ::close(set.wake);
  if (set.epoll >= 0) ::close(set.epoll);
}

}  // namespace

bool takeLoopDescriptors(LoopDescriptors& out) noexcept {
  Kept& pool = kept();
  std::lock_guard<std::mutex> lock(pool.mutex);
  if (pool.count == 0) return false;
  out = pool.sets[--pool.count];
  return true;
}

void returnLoopDescriptors(const LoopDescriptors& set) noexcept {
  if (set.epoll < 0 || set.wake < 0) {
    closeAll(set);
    return;
  }
  // A pending wake would wake the next client's loop for nothing.
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t woke = ::read(set.wake, &count, sizeof count);
  Kept& pool = kept();
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.count < kKept) {
      pool.sets[pool.count++] = set;
      return;
    }
  }
  closeAll(set);
}

void closeKeptLoopDescriptors() noexcept {
  Kept& pool = kept();
  std::array<LoopDescriptors, kKept> sets{};
  std::size_t count = 0;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    std::swap(sets, pool.sets);
    std::swap(count, pool.count);
  }
  for (std::size_t i = 0; i < count; ++i) closeAll(sets[i]);
}

std::size_t keptLoopDescriptors() noexcept {
  Kept& pool = kept();
  std::lock_guard<std::mutex> lock(pool.mutex);
  return pool.count;
}

}  // namespace velmora::internal
