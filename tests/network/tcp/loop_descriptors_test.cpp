/*
 * Checks the pool that keeps the epoll and eventfd pair of an ended loop for reuse. A returned
 * pair comes back with any pending wake cleared. The pool keeps at most sixteen pairs and closes
 * the surplus and any pair missing a descriptor.
 */
#include <gmock/gmock.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "network/tcp/loop_descriptors.h"
#include "support/process_stats.h"

using velmora::internal::LoopDescriptors;
using velmora::internal::returnLoopDescriptors;
using velmora::internal::takeLoopDescriptors;

namespace {

// Built like a loop's pair: the nonblocking eventfd is registered for input with the epoll.
LoopDescriptors makeSet() {
  LoopDescriptors set{::epoll_create1(EPOLL_CLOEXEC), ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)};
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = set.wake;
  ::epoll_ctl(set.epoll, EPOLL_CTL_ADD, set.wake, &ev);
  return set;
}

// Empties the pool and closes what it held, so each test starts and ends with no kept descriptors.
void drainPool() {
  LoopDescriptors set;
  while (takeLoopDescriptors(set)) {
    ::close(set.epoll);
    ::close(set.wake);
  }
}

}  // namespace

TEST(LoopDescriptors, AKeptSetComesBackQuietWhateverItsClientLeftPending) {
  drainPool();
  // A wake written when its client ended.
  LoopDescriptors set = makeSet();
  const std::uint64_t one = 1;
  // An eventfd write must be eight bytes, a 64-bit counter; this leaves the eventfd readable.
  ASSERT_EQ(::write(set.wake, &one, sizeof one), 8);
  returnLoopDescriptors(set);

  LoopDescriptors again;
  ASSERT_TRUE(takeLoopDescriptors(again));
  EXPECT_EQ(again.epoll, set.epoll);
  epoll_event events[4];
  EXPECT_EQ(::epoll_wait(again.epoll, events, 4, 20), 0) << "nothing left to wake the next loop";
  returnLoopDescriptors(again);
  drainPool();
}

TEST(LoopDescriptors, KeepsABoundedNumberAndClosesTheRestAndIncompleteSets) {
  drainPool();
  const int before = openFdCount();
  std::vector<LoopDescriptors> sets;
  for (int i = 0; i < 40; ++i) sets.push_back(makeSet());
  for (const auto& set : sets) returnLoopDescriptors(set);
  // An incomplete set (its wake never made) is closed, not kept.
  returnLoopDescriptors({::epoll_create1(EPOLL_CLOEXEC), -1});
  const int kept = openFdCount() - before;
  EXPECT_GT(kept, 0);
  // Even and at most 32 descriptors: whole pairs only, at most sixteen of the forty returned.
  EXPECT_LE(kept, 2 * 16);
  EXPECT_EQ(kept % 2, 0);
  drainPool();
  EXPECT_EQ(openFdCount(), before);
}
