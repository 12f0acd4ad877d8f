#pragma once
// The descriptors of a client's event loop (an epoll set holding a wake eventfd), kept from
// clients that ended for the next ones: a program that makes and drops robots, or a robot that
// makes a fresh client per connection, spares three system calls a client. Kept no longer than
// the I/O threads that would take them up: none stays behind a program done with its links.

#include <cstddef>

namespace velmora::internal {

struct LoopDescriptors {
  int epoll = -1;
  int wake = -1;
};

/// A set a client ended with, its wake drained; false when none is kept.
bool takeLoopDescriptors(LoopDescriptors& out) noexcept;
/// Gives back a complete set (its epoll set holding nothing but the wake); it is drained and
/// kept, or closed when enough are kept already.
void returnLoopDescriptors(const LoopDescriptors& set) noexcept;
/// Closes every set kept. The pool of I/O threads calls it when its last idle thread leaves: the
/// sets are kept only as long as threads wait to take up a link (io_threads.h).
void closeKeptLoopDescriptors() noexcept;
/// Sets kept now.
std::size_t keptLoopDescriptors() noexcept;

}  // namespace velmora::internal
