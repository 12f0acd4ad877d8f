#include "network/state_stream/data_receiver.h"

#include <velmora/error.h>
#include <velmora/exception.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "common/globals.h"
#include "common/logging.h"

namespace velmora::internal {

static_assert(UdpService::kReceiveSize == kMaxRtPacketSize);

DataReceiver::DataReceiver(std::chrono::nanoseconds firstPacketWait)
    : firstPacketWait_(firstPacketWait), recipe_(std::make_unique<RtRecipe>()) {}

DataReceiver::~DataReceiver() {
  closeSocket();
  receiving_.store(false, std::memory_order_release);
}

void DataReceiver::close() {
  UdpService::close();
  markStopped();
}

void DataReceiver::expectBy(std::chrono::steady_clock::time_point deadline) noexcept {
  askedAt_.store(std::chrono::system_clock::now().time_since_epoch().count(), std::memory_order_release);
  asks_.fetch_add(1, std::memory_order_acq_rel);
  // Never 0, which means "nothing awaited".
  expectedBy_.store(std::max<std::chrono::steady_clock::rep>(deadline.time_since_epoch().count(), 1),
                    std::memory_order_release);
}

void DataReceiver::markStopped() noexcept {
  expectedBy_.store(0, std::memory_order_release);
  receiving_.store(false, std::memory_order_release);
}

int DataReceiver::setRecipe(const std::set<std::string>& requested, std::uint16_t axisCount) {
  // Built aside and swapped in whole: a reader on another thread never meets a half-replaced
  // table, and the old one is freed after the lock is released.
  std::unique_ptr<RtRecipe> next = makeRtRecipe(requested, axisCount);
  if (!next) return -1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    recipe_.swap(next);
  }
  return 0;
}

std::set<std::string> DataReceiver::fieldSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recipe_->requested;
}

std::size_t DataReceiver::packetSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recipe_->packetSize;
}

std::vector<std::string> DataReceiver::fieldOrder() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recipe_->order;
}

std::size_t DataReceiver::receive(std::chrono::nanoseconds timeout) {
  // Bounds the out-of-sequence datagrams dropped once the time is up, so a flood of them cannot
  // hold a caller past its time-out.
  constexpr int kDropsAfterDeadline = 64;
  const auto deadline = deadlineAfter(timeout);
  int lateDrops = 0;
  for (std::chrono::nanoseconds wait = timeout;;) {
    const std::size_t received = expectedBy_.load(std::memory_order_acquire) == 0
                                     ? UdpService::receive(buffer_.data(), wait)
                                     : receiveAwaited(wait);
    if (received == 0) return 0;
    if (inSequence(received)) {
      decode(buffer_.data(), received);
      return received;
    }
    wait = deadline - std::chrono::steady_clock::now();
    if (wait <= std::chrono::nanoseconds::zero() && ++lateDrops > kDropsAfterDeadline) return 0;
  }
}

bool DataReceiver::inSequence(std::size_t size) noexcept {
  // Only this object's set-up thread replaces the recipe, so reading the size here is safe.
  if (size < recipe_->packetSize || size < sizeof(std::uint64_t)) return true;
  std::uint64_t ts = 0;
  for (int i = 7; i >= 0; --i) ts = (ts << 8) | buffer_[static_cast<std::size_t>(i)];
  if (!sequenceBegun_ || ts > lastTs_) {
    sequenceBegun_ = true;
    lastTs_ = ts;
    behindInARow_ = 0;
    return true;
  }
  if (ts == lastTs_) {
    repeatedDatagrams_.fetch_add(1, std::memory_order_relaxed);
    noteDropped(Dropped::repeated);
    return false;
  }
  // A controller restarted counts from its start again: far below, or ever below.
  if (ts <= lastTs_ / 2 || ++behindInARow_ >= kNewSequenceAfter) {
    lastTs_ = ts;
    behindInARow_ = 0;
    return true;
  }
  olderDatagrams_.fetch_add(1, std::memory_order_relaxed);
  noteDropped(Dropped::older);
  return false;
}

std::size_t DataReceiver::receiveAwaited(std::chrono::nanoseconds wait) {
  const std::uint64_t ask = asks_.load(std::memory_order_acquire);
  std::size_t received = 0;
  bool sign = false;
  if (emptyAfter_ != ask) {
    // What is queued may be what the old controller left (it restarted meanwhile): a sign only
    // when its arrival stamp says it came after the ask. A stamp at or after the moment this
    // read began is no arrival stamp: the system stamps datagrams as they are read until its
    // stamping is switched on, which a worker of its own does a while after a socket first
    // asks for it (long after on a busy machine).
    const auto before = std::chrono::system_clock::now();
    received = UdpService::receive(buffer_.data(), std::chrono::nanoseconds::zero());
    if (received != 0) {
      const std::chrono::system_clock::duration askedAt(askedAt_.load(std::memory_order_acquire));
      sign = arrivedSince(std::chrono::system_clock::time_point(askedAt)) && !arrivedSince(before);
    } else {
      // Found empty after the ask: whatever comes now came after it, stamped or not.
      emptyAfter_ = ask;
    }
  }
  if (received == 0) {
    received = UdpService::receive(buffer_.data(), wait);
    sign = received != 0 && emptyAfter_ == ask;
  }
  noteExpected(received, sign, ask);
  return received;
}

void DataReceiver::noteExpected(std::size_t received, bool sign, std::uint64_t ask) noexcept {
  auto expected = expectedBy_.load(std::memory_order_acquire);
  // Compared and swapped: a deadline set meanwhile by another reconnection must stand.
  if (expected == 0) return;
  if (received != 0) {
    // Judged against the ask it was read under: a later ask waits for a sign of its own.
    if (sign && asks_.load(std::memory_order_acquire) == ask) {
      expectedBy_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel);
    }
  } else if (std::chrono::steady_clock::now().time_since_epoch().count() >= expected &&
             expectedBy_.compare_exchange_strong(expected, 0, std::memory_order_acq_rel)) {
    // Asked for again and still silent: zeros for ever would pass for a stream.
    receiving_.store(false, std::memory_order_release);
    try {
      globalLogger()->warn("uid: {} | state stream: no datagram since it was asked for again, marked stopped", logUid);
    } catch (...) {
    }
  }
}

void DataReceiver::receiveFirst() {
  expectedBy_.store(0, std::memory_order_release);
  sequenceBegun_ = false;
  behindInARow_ = 0;
  if (receive(firstPacketWait_) == 0) throw RealtimeStateException(messageText(8));
  receiving_.store(true, std::memory_order_release);
}

void DataReceiver::decode(const std::uint8_t* packet, std::size_t size) {
  // Only this object's set-up thread replaces the recipe, so reading the size here is safe.
  if (size < recipe_->packetSize) return;
  parse(packet);
}

void DataReceiver::parse(const std::uint8_t* packet) {
  std::unique_lock<std::mutex> lock(mutex_);
  try {
    decodeRtPacket(*recipe_, packet, recipe_->packetSize);
  } catch (const RealtimeControlException&) {
    throw;
  } catch (const std::runtime_error& e) {
    lock.unlock();
    throw RealtimeControlException(std::string(messageText(9)) + e.what());
  }
}

bool DataReceiver::readField(const std::string& name, std::vector<double>& out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = recipe_->fields.find(name);
  if (found == recipe_->fields.end()) return false;
  return std::visit(
      [&out](const auto& value) {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, std::array<double, 5>> || std::is_same_v<V, std::array<double, 6>> ||
                      std::is_same_v<V, std::array<double, 7>> || std::is_same_v<V, std::array<double, 16>>) {
          out.insert(out.end(), value.begin(), value.end());
          return true;
        } else {
          return false;
        }
      },
      found->second);
}

}  // namespace velmora::internal
