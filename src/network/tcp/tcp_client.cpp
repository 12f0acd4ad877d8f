// The client's lifecycle and its I/O thread: the event loop, starting and stopping a period; the
// caller-facing side of the client. Connecting and the connection's state are in tcp_connection.cpp.

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/error.hpp>

#include <cerrno>
#include <cstring>

#include "common/cpu_relax.h"
#include "common/globals.h"
#include "common/logging.h"
#include "common/wait_policy.h"
#include "network/tcp/loop_descriptors.h"
#include "network/tcp/tcp_core.h"

namespace velmora::internal {

namespace {

using Clock = std::chrono::steady_clock;

// The loop tells the wake descriptor's events from the socket's by this tag in `data.u64`. Since
// it never equals a socket's tag, those events are skipped when the socket's events are handled.
constexpr std::uint64_t kWakeTag = 0;  // sockets count up from 1
// How long `waitStarted` spins on `startDone_` before sleeping on the condition.
constexpr std::chrono::microseconds kStartWatch{150};

// Reads `errno`, so it must be called straight after the failing call, before anything else can
// change it.
std::error_code lastError() { return {errno, std::system_category()}; }

}  // namespace

// ---- Core ----------------------------------------------------------------------------------------

TcpClient::Core::Core(TcpClientOptions options, FramerFactory framer)
    : options_(options), framerFactory_(std::move(framer)) {}

// The epoll and wake descriptors go back through `returnLoopDescriptors`, where a later core's
// `prepare` may take them instead of creating new ones.
TcpClient::Core::~Core() {
  // Every socket has left the epoll set by now: only the loop's own descriptors remain in it.
  returnLoopDescriptors({epoll_, wake_});
}

// Formatting or logging may itself throw. In a noexcept function that would end the process, so
// any such exception is swallowed here.
void TcpClient::Core::logHandlerFailure(const char* what, const char* text) noexcept {
  try {
    globalLogger()->error("uid: {} | tcp {} handler threw: {}", logUid, what, text);
  } catch (...) {
  }
}

// Takes ownership of `fd`: on success it is stored in `kept`, on failure it is closed. A negative
// `fd` means the call that made it failed; `errno` still holds that call's error (for example
// `eventfd` returning -1).
std::error_code TcpClient::Core::watch(int fd, std::uint64_t tag, int& kept) {
  if (fd < 0) return lastError();
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = tag;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
    const auto ec = lastError();
    ::close(fd);
    return ec;
  }
  kept = fd;
  return {};
}

// Descriptors and the framer outlive a period, so only the first `prepare` creates them. The start
// state is reset under the lock, so a `waitStarted` of this period never sees the previous
// period's result.
std::error_code TcpClient::Core::prepare() {
  if (!framer_) framer_ = framerFactory_();
  LoopDescriptors kept;
  if (epoll_ < 0 && takeLoopDescriptors(kept)) {
    epoll_ = kept.epoll;
    wake_ = kept.wake;
  }
  if (epoll_ < 0) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return lastError();
  }
  if (wake_ < 0) {
    if (const auto ec = watch(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK), kWakeTag, wake_)) return ec;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  startDone_ = false;
  startResult_.clear();
  stopRequested_ = false;
  wakePending_ = false;
  return {};
}

// Runs before the I/O thread exists, so only `readerHandlers_`, which readers use under `mutex_`,
// needs the lock. With `attemptHere` the starter is named as `ioThread_` only while `attempt`
// runs, then the name is cleared for the I/O thread.
void TcpClient::Core::open(std::shared_ptr<const Handlers> handlers, std::string host, std::uint16_t port,
                           bool attemptHere) noexcept {
  running_ = std::move(handlers);
  host_ = std::move(host);
  port_ = port;
  established_ = false;
  firstDone_ = false;
  timer_ = Timer::none;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readerHandlers_ = running_.get();
  }
  if (!attemptHere) return;
  // A connection on the local network is made within the call; handing it to a thread that
  // first has to wake would cost the starter two wake-ups on top.
  ioThread_ = std::this_thread::get_id();
  starterAttempts_ = true;
  attempt();
  starterAttempts_ = false;
  ioThread_ = std::thread::id();
}

// With `attempted` the starter already made the first attempt in `open`, so only `livenessLeft` is
// called here. `loop` returns on a stop request, and `finish` then tears the period down on this
// thread.
void TcpClient::Core::run(bool attempted) noexcept {
  ioThread_ = std::this_thread::get_id();
  if (attempted) {
    livenessLeft();
  } else {
    attempt();
  }
  loop();
  finish();
  ioThread_ = std::thread::id();
}

// `signalStart` is last and counts only when no attempt reported, so a waiting starter always gets
// an answer. `readerHandlers_` is cleared under the lock before `running_` lets go of the
// handlers.
void TcpClient::Core::finish() noexcept {
  closeAttemptSocket();
  closeConnection(asio::error::operation_aborted, false);
  signalStart(asio::error::operation_aborted);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readerHandlers_ = nullptr;
  }
  running_.reset();
}

// The wait ends at the earlier of the timer and the liveness look. A deadline 2.3 ms away gives
// `ceil` 3 ms. The clamp turns an overdue one into 0 (a poll), and a far one wakes the loop at
// most once a minute.
void TcpClient::Core::loop() {
  epoll_event events[8];
  for (;;) {
    int timeout = -1;
    const bool looking = established_ && options_.liveness.count() > 0;
    if (timer_ != Timer::none || looking) {
      const Clock::time_point at = timer_ == Timer::none ? lookAt_ : (looking ? std::min(timerAt_, lookAt_) : timerAt_);
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
      timeout = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
    }
    int n = ::epoll_wait(epoll_, events, 8, timeout);
    if (n < 0) n = 0;  // EINTR; anything else would repeat and is caught by the stop flag
    std::optional<std::error_code> lost;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Reading resets the eventfd counter. Clearing `wakePending_` with it, under the same lock,
      // lets the next `wakeIo` write again.
      if (wakePending_) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t got = ::read(wake_, &count, sizeof count);
        wakePending_ = false;
      }
      if (stopRequested_) return;
      // The loss is taken out under the lock but handled after it is released, because
      // `closeConnection` may run handlers.
      lost.swap(lostBy_);
    }
    drainInbox();
    if (lost) closeConnection(*lost, true);
    // Handling an event may close the socket and change `socketTag_`. Comparing against the tag
    // taken here skips the batch's later events for the old socket.
    const std::uint64_t tag = socketTag_;
    for (int i = 0; i < n; ++i) {
      // The wake descriptor, a closed socket.
      if (events[i].data.u64 != tag || socketTag_ != tag) continue;
      onSocketEvent(events[i].events);
    }
    if (established_ && options_.liveness.count() > 0 && Clock::now() >= lookAt_) {
      lookAt_ = Clock::now() + kLivenessLook;
      if (silentPeer()) closeConnection(asio::error::timed_out, true);
    }
    // A reconnect timer starts a new attempt. The other kind bounds an attempt in progress: its
    // socket is closed and the attempt fails with `timed_out`.
    if (timer_ != Timer::none && Clock::now() >= timerAt_) {
      const Timer fired = timer_;
      timer_ = Timer::none;
      if (fired == Timer::reconnect) {
        attempt();
      } else {
        closeAttemptSocket();
        attemptFailed(asio::error::timed_out);
      }
    }
  }
}

void TcpClient::Core::requestStop() noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  stopRequested_ = true;
  wakeIo();
}

// Called with `mutex_` held. `wakePending_` folds every call before the loop drains into one
// write. Before `prepare` there is no descriptor to write.
void TcpClient::Core::wakeIo() noexcept {
  if (wakePending_ || wake_ < 0) return;
  wakePending_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t wrote = ::write(wake_, &one, sizeof one);
}

// Spins for at most `kStartWatch`, and only with two idle cores, then sleeps on `changed_`.
// `timed_out` when the start has not settled within `bound`; otherwise the result the attempt
// reported.
std::error_code TcpClient::Core::waitStarted(std::chrono::milliseconds bound) {
  // A connection on the local network is up within tens of microseconds: watching that long
  // spares the starter a wake-up, which costs as much again, but only while a core stands idle
  // for the I/O thread that makes the connection.
  if (!startDone_.load(std::memory_order_acquire) && idleCores() >= 2) {
    spinWhile([this] { return !startDone_.load(std::memory_order_acquire); }, kStartWatch);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!changed_.wait_for(lock, bound, [this] { return startDone_.load(); })) return asio::error::timed_out;
  return startResult_;
}

// Only the first call of a period counts (`open` resets `firstDone_`). The `operation_aborted`
// that `finish` passes is ignored once an attempt has reported.
void TcpClient::Core::signalStart(const std::error_code& ec) {
  if (firstDone_) return;
  firstDone_ = true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    startDone_ = true;
    startResult_ = ec;
  }
  // The loop holds this core, so it outlives the call; a starter woken now finds the lock free.
  changed_.notify_all();
}

// ---- TcpClient ------------------------------------------------------------------------------------

TcpClient::TcpClient(TcpClientOptions options)
    : TcpClient(options, [] { return std::make_unique<DelimiterFramer>(); }) {}

TcpClient::TcpClient(TcpClientOptions options, FramerFactory framer)
    : options_(options), core_(std::make_shared<Core>(options, std::move(framer))) {
  // An empty handler set from the start lets `setHandlers` and `setClaim` always copy from a valid
  // one.
  core_->handlers = std::make_shared<const Core::Handlers>();
}

// On its own I/O thread the client cannot join itself: it asks the loop to stop and lets go of the
// job.
TcpClient::~TcpClient() {
  if (onOwnIoThread()) {
    core_->requestStop();
    job_.reset();  // the loop holds the core until it ends
    return;
  }
  std::lock_guard<std::mutex> lock(controlMutex_);
  stopLocked();
}

void TcpClient::setHandlers(ConnectHandler onConnect, ReceiveHandler onReceive, DisconnectHandler onDisconnect) {
  // The set is copied and replaced, never changed in place, so a period that took its pointer in
  // `begin` keeps an unchanged set.
  std::lock_guard<std::mutex> lock(core_->handlersMutex);
  auto handlers = std::make_shared<Core::Handlers>(*core_->handlers);
  handlers->onConnect = std::move(onConnect);
  handlers->onReceive = std::move(onReceive);
  handlers->onDisconnect = std::move(onDisconnect);
  core_->handlers = std::move(handlers);
}

void TcpClient::setClaim(Claim claim) {
  std::lock_guard<std::mutex> lock(core_->handlersMutex);
  auto handlers = std::make_shared<Core::Handlers>(*core_->handlers);
  handlers->claim = std::move(claim);
  core_->handlers = std::move(handlers);
}

bool TcpClient::onOwnIoThread() const noexcept { return core_->onIoThread(); }

// Called under `controlMutex_`; stopping first means at most one period runs. `opened` marks that
// `open` ran, so a throw afterwards, such as from `IoThreads::run`, is unwound by `finish`.
std::error_code TcpClient::begin(const std::string& host, std::uint16_t port, bool attemptHere) {
  stopLocked();
  if (host.empty()) return asio::error::host_not_found;
  std::shared_ptr<const Core::Handlers> handlers;
  {
    std::lock_guard<std::mutex> handlersLock(core_->handlersMutex);
    handlers = core_->handlers;
  }
  bool opened = false;
  try {
    if (const std::error_code ec = core_->prepare()) return ec;
    std::string name(host);
    opened = true;
    core_->open(std::move(handlers), std::move(name), port, attemptHere);
    job_ = IoThreads::run([core = core_, attemptHere] { core->run(attemptHere); });
  } catch (const std::system_error& e) {
    if (opened) core_->finish();
    return e.code();
  } catch (const std::bad_alloc&) {
    if (opened) core_->finish();
    return std::make_error_code(std::errc::not_enough_memory);
  }
  return {};
}

std::error_code TcpClient::start(const std::string& host, std::uint16_t port) {
  if (onOwnIoThread()) return std::make_error_code(std::errc::resource_deadlock_would_occur);
  std::lock_guard<std::mutex> lock(controlMutex_);
  // Name resolution is not covered by the connect timeout; give it a generous margin.
  const auto bound = options_.connectTimeout + std::chrono::seconds(30);
  // A pending `launch` is waited for first. If it succeeded, its period is kept and `start`
  // reports success; if it failed, a fresh period begins.
  if (launched_) {
    launched_ = false;
    if (!core_->waitStarted(bound)) return {};
  }
  if (const std::error_code ec = begin(host, port, true)) return ec;
  const std::error_code result = core_->waitStarted(bound);
  // A failed start leaves nothing running, so nothing retries in the background.
  if (result) stopLocked();
  return result;
}

void TcpClient::launch(const std::string& host, std::uint16_t port) {
  if (onOwnIoThread()) return;
  std::lock_guard<std::mutex> lock(controlMutex_);
  // Set only when `begin` succeeded, so the next `start` waits for an attempt that really runs.
  launched_ = !begin(host, port, false);
}

void TcpClient::stop() noexcept {
  if (onOwnIoThread()) {
    core_->requestStop();
    return;
  }
  std::lock_guard<std::mutex> lock(controlMutex_);
  stopLocked();
}

// `launched_` is cleared even with nothing running, so a later `start` never waits on a period
// that is gone. `join` returns once the loop has left and `finish` has run.
void TcpClient::stopLocked() noexcept {
  launched_ = false;
  if (!job_) return;
  core_->requestStop();
  job_->join();
  job_.reset();
}

bool TcpClient::isConnected() const noexcept { return core_->up_.load(); }

std::uint64_t TcpClient::receivedReads() const noexcept { return core_->received_.load(std::memory_order_relaxed); }

std::chrono::steady_clock::duration TcpClient::handshakeTime() const noexcept {
  return std::chrono::steady_clock::duration(core_->handshake_.load(std::memory_order_relaxed));
}

bool TcpClient::claimRead() noexcept { return core_->claimRead(); }
TcpClient::ReadStatus TcpClient::read(std::chrono::steady_clock::time_point deadline) noexcept {
  return core_->callerRead(deadline);
}
void TcpClient::releaseRead() noexcept { core_->releaseRead(); }
void TcpClient::noteWaitBegins() noexcept { core_->noteWaitBegins(); }
bool TcpClient::readParked() const noexcept { return core_->readParked_.load(); }
// `claims_` and `parks_` are plain counters, so they are read under the client's mutex.
std::uint64_t TcpClient::callerReads() const noexcept {
  std::lock_guard<std::mutex> lock(core_->mutex_);
  return core_->claims_;
}
std::uint64_t TcpClient::readParks() const noexcept {
  std::lock_guard<std::mutex> lock(core_->mutex_);
  return core_->parks_;
}

}  // namespace velmora::internal
