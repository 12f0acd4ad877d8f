/*
 * Sends a UDP packet stream to one target, one packet per interval from a worker thread or one per
 * sendNow call. Each packet is built by builder_ from a StateSample the source fills, or from the
 * running send count when no source is set. The inject calls then alter it, once each. setDisorder
 * makes some packets leave late through held_ and some leave twice. mutex_ guards all state, and
 * the worker holds it except while waiting. control_ orders start and stop so only one worker runs
 * at a time.
 */
#include "velmora_sim/state_publisher.h"

#include <asio/buffer.hpp>
#include <asio/ip/address.hpp>

#include <random>

#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace velmora::sim {

StatePublisher::StatePublisher(const std::string& sourceAddress) : socket_(io_) {
  std::error_code ignored;
  socket_.open(asio::ip::udp::v4(), ignored);
  // The library takes the stream only from the controller's address; on loopback the system
  // would otherwise send from 127.0.0.1 whatever address the simulator serves on.
  if (sourceAddress.empty()) return;
  // Open and bind errors are ignored. An unparsable source address leaves the socket unbound, and
  // port 0 lets the system pick the source port.
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(sourceAddress, ec);
  if (!ec) socket_.bind(asio::ip::udp::endpoint(address, 0), ignored);
}

StatePublisher::~StatePublisher() { stop(); }

bool StatePublisher::setFields(unsigned axes, const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  return builder_.configure(axes, names);
}

bool StatePublisher::setFields(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Keeps the current axis count and changes only the fields.
  return builder_.configure(builder_.axes(), names);
}

unsigned StatePublisher::axisCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return builder_.axes();
}

std::size_t StatePublisher::packetSize() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return builder_.packetSize();
}

std::optional<std::size_t> StatePublisher::offsetOf(const std::string& name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return builder_.offsetOf(name);
}

bool StatePublisher::setDoubles(const std::string& name, const std::vector<double>& values) {
  std::lock_guard<std::mutex> lock(mutex_);
  return builder_.setDoubles(name, values);
}

void StatePublisher::setSource(std::function<void(StateSample&)> source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(source);
}

bool StatePublisher::setBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  return builder_.setBytes(name, bytes);
}

bool StatePublisher::setTarget(const std::string& address, unsigned short port) {
  std::error_code ec;
  const asio::ip::address ip = asio::ip::make_address(address, ec);
  if (ec) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  target_ = asio::ip::udp::endpoint(ip, port);
  return true;
}

bool StatePublisher::hasTarget() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return target_.has_value();
}

unsigned short StatePublisher::targetPort() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return target_ ? target_->port() : 0;
}

// Any running worker is stopped and joined first; a zero or negative interval becomes 1 ms.
void StatePublisher::start(std::chrono::nanoseconds interval) {
  std::lock_guard<std::mutex> control(control_);
  stopThread();
  if (interval <= std::chrono::nanoseconds::zero()) interval = std::chrono::milliseconds(1);
  std::lock_guard<std::mutex> lock(mutex_);
  stopping_ = false;
  thread_ = std::thread([this, interval] { run(interval); });
}

void StatePublisher::stop() {
  std::lock_guard<std::mutex> control(control_);
  stopThread();
}

void StatePublisher::stopThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    held_.clear();  // the network delivers nothing of a stream that ended this long after
  }
  wake_.notify_all();
  // Joined without mutex_ held, because the worker must take it back when woken to see stopping_.
  if (thread_.joinable()) thread_.join();
}

bool StatePublisher::running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !stopping_;
}

void StatePublisher::run(std::chrono::nanoseconds interval) {
#ifdef __linux__
  // The default 50 us timer slack would cap the stream well below 8 kHz.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
#endif
  using Clock = std::chrono::steady_clock;
  Clock::time_point next = Clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  // The wait releases mutex_, so setters and sendNow run between packets, and the predicate lets
  // stop wake it at once.
  while (!stopping_) {
    if (sendLimit_ != 0 && sent_ >= sendLimit_) {
      stopping_ = true;  // `stop` or the next `start` joins this thread
      break;
    }
    sendLocked();
    releaseDueLocked();
    // Deadlines step from the first one, so short overruns are made up by sending at once. After a
    // stall of more than ten intervals the schedule restarts from now: at 1 ms, a 25 ms stall
    // sends one packet and skips the rest instead of bursting them.
    next += interval;
    const Clock::time_point now = Clock::now();
    if (now - next > 10 * interval) next = now;
    wake_.wait_until(lock, next, [this] { return stopping_; });
  }
}

// Compared with the total sent_, sendNow packets included; 0 means no limit, and a limit already
// passed stops the worker on its next pass.
void StatePublisher::stopAfter(std::uint64_t packets) {
  std::lock_guard<std::mutex> lock(mutex_);
  sendLimit_ = packets;
}

bool StatePublisher::sendNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sendLocked();
}

// Bypasses the builder, the injections, disorder and sent_.
bool StatePublisher::sendRaw(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!target_) return false;
  std::error_code ec;
  socket_.send_to(asio::buffer(bytes), *target_, 0, ec);
  return !ec;
}

std::uint64_t StatePublisher::sentCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sent_;
}

// Each inject call affects only the next packet sendLocked builds, then is cleared.
void StatePublisher::injectErrorFlag(std::size_t flag, std::uint8_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  errorFlag_ = std::make_pair(flag, byte);
}

void StatePublisher::injectShort(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  cutTo_ = bytes;
}

void StatePublisher::injectLong(std::size_t extraBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  extra_ = extraBytes;
}

void StatePublisher::injectGarbage(std::uint32_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  garbageSeed_ = seed;
}

// Percentages are out of 100. The same seed repeats which packets are late or doubled for the same
// packet order.
void StatePublisher::setDisorder(double latePercent, double twicePercent, std::chrono::nanoseconds lateBy,
                                 std::uint32_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  latePercent_ = latePercent;
  twicePercent_ = twicePercent;
  lateBy_ = lateBy;
  disorderRandom_.seed(seed);
}

std::uint64_t StatePublisher::lateCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return late_;
}

std::uint64_t StatePublisher::twiceCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return twice_;
}

void StatePublisher::releaseDueLocked() {
  if (held_.empty() || !target_) return;
  const auto now = std::chrono::steady_clock::now();
  std::error_code ec;
  // Held packets leave from the front once due and are checked each tick and before each emit;
  // with no target they wait.
  while (!held_.empty() && held_.front().first <= now) {
    socket_.send_to(asio::buffer(held_.front().second), *target_, 0, ec);
    held_.erase(held_.begin());
  }
}

// Callers make sure target_ is set. A late packet counts as sent and returns true; only a packet
// sent at once can be doubled, with the copy right after it.
bool StatePublisher::emitLocked(const std::vector<std::uint8_t>& bytes) {
  releaseDueLocked();
  std::uniform_real_distribution<double> percent(0.0, 100.0);
  if (latePercent_ > 0 && percent(disorderRandom_) < latePercent_) {
    ++late_;
    held_.emplace_back(std::chrono::steady_clock::now() + lateBy_, bytes);
    return true;
  }
  std::error_code ec;
  socket_.send_to(asio::buffer(bytes), *target_, 0, ec);
  if (!ec && twicePercent_ > 0 && percent(disorderRandom_) < twicePercent_) {
    ++twice_;
    socket_.send_to(asio::buffer(bytes), *target_, 0, ec);
  }
  return !ec;
}

bool StatePublisher::sendLocked() {
  if (!target_) return false;
  // Counted before building or sending, so a failed send still counts, and without a source the
  // first packet is built from 1.
  ++sent_;
  if (source_) {
    // Reset each time so fields the source leaves unset are defaults, not the previous packet's
    // values.
    sample_ = StateSample{};
    source_(sample_);
    // A controller stamps every packet after the one before; a source that counts time may
    // give two packets of one tick the same stamp (a late thread catching up).
    if (sample_.ts <= lastTs_) sample_.ts = lastTs_ + 1;
    // With lastTs_ at 500, a stamp of 500 or 499 becomes 501.
    lastTs_ = sample_.ts;
    builder_.build(sample_, packet_);
  } else {
    builder_.build(sent_, packet_);
  }
  if (errorFlag_) {
    const auto offset = builder_.offsetOf("errors");
    // The flag index must be below 20 and the packet must have an "errors" field; otherwise the
    // injection is used up with no effect.
    if (offset && errorFlag_->first < 20) packet_[*offset + errorFlag_->first] = errorFlag_->second;
    errorFlag_.reset();
  }
  if (garbageSeed_) {
    // Overwrites the whole packet, any injected flag included; the same seed and size give the
    // same bytes.
    std::minstd_rand random(*garbageSeed_);
    for (std::uint8_t& byte : packet_) byte = static_cast<std::uint8_t>(random() >> 8);
    garbageSeed_.reset();
  }
  // The cut comes before the padding: a 100-byte packet with injectShort(40) and injectLong(8)
  // goes out as 48 bytes, the last 8 being 0xA5. A cut at or past the size still gets used up.
  if (cutTo_) {
    if (*cutTo_ < packet_.size()) packet_.resize(*cutTo_);
    cutTo_.reset();
  }
  if (extra_ != 0) {
    packet_.insert(packet_.end(), extra_, 0xA5);
    extra_ = 0;
  }
  return emitLocked(packet_);
}

}  // namespace velmora::sim
