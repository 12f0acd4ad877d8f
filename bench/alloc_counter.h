#pragma once
// Counts heap allocations, of the calling thread and of the whole process (the library's own
// threads included), and, once `trackLiveBytes` is set, the bytes held live. It replaces the C
// allocation functions, which `operator new` and the libraries' own allocations (a JSON value's
// member names, say) all come to, and hands each call on to the C library's allocator. Include
// it in exactly one file of a benchmark program (counted.h does).

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>

#include <malloc.h>

namespace bench {
/// Allocations made by this thread so far.
inline thread_local std::uint64_t threadAllocations = 0;
/// Allocations made by every thread so far.
inline std::atomic<std::uint64_t> processAllocations{0};

/// Bytes held by live blocks (their usable size), counted while `trackLiveBytes` is set: a
/// block freed while it is not was counted anyway, so only differences across a span it stayed
/// set for mean anything.
inline std::atomic<std::int64_t> processLiveBytes{0};
inline std::atomic<bool> trackLiveBytes{false};

inline void countAllocation() noexcept {
  ++threadAllocations;
  processAllocations.fetch_add(1, std::memory_order_relaxed);
}

inline void* countLive(void* block) noexcept {
  if (block != nullptr && trackLiveBytes.load(std::memory_order_relaxed)) {
    processLiveBytes.fetch_add(static_cast<std::int64_t>(::malloc_usable_size(block)), std::memory_order_relaxed);
  }
  return block;
}

inline void countFreed(void* block) noexcept {
  if (block != nullptr && trackLiveBytes.load(std::memory_order_relaxed)) {
    processLiveBytes.fetch_sub(static_cast<std::int64_t>(::malloc_usable_size(block)), std::memory_order_relaxed);
  }
}
}  // namespace bench

extern "C" {
// The C library's own entry points, which its public ones forward to.
void* __libc_malloc(std::size_t size) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t size) noexcept;
void* __libc_memalign(std::size_t alignment, std::size_t size) noexcept;
void __libc_free(void* block) noexcept;

void* malloc(std::size_t size) noexcept {
  bench::countAllocation();
  return bench::countLive(__libc_malloc(size));
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  bench::countAllocation();
  return bench::countLive(__libc_calloc(count, size));
}
// Growing or making a block is an allocation; shrinking or freeing one is not counted.
void* realloc(void* block, std::size_t size) noexcept {
  if (size != 0) bench::countAllocation();
  bench::countFreed(block);
  void* grown = __libc_realloc(block, size);
  // A failed realloc keeps the old block.
  if (grown == nullptr && size != 0) return bench::countLive(block);
  return bench::countLive(grown);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  bench::countAllocation();
  return bench::countLive(__libc_memalign(alignment, size));
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* block = memalign(alignment, size);
  if (block == nullptr) return ENOMEM;
  *out = block;
  return 0;
}
void free(void* block) noexcept {
  bench::countFreed(block);
  __libc_free(block);
}
}
