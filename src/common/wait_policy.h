#pragma once
// How a request waits for its reply: watching for it on the processor, or asleep at once (in
// the socket when it reads the link itself, else on a word of its own).
//
// Watching spares a sleep and its wake-up: on a loopback or a local network that is a good part
// of the round trip (a sleeping thread is woken on a core that first has to come out of idle).
// It costs the processor for as long as it lasts, though, and on a busy machine it takes a core
// from the very threads that answer. So a request watches only while cores stand idle, and only
// as long as its link's replies took lately and a wake-up more; a link slower than a few
// wake-ups (a distant controller) is always waited asleep, and so is every request once the
// machine is busy: then the wait is one call that costs nothing until the reply is there.
//
// How fast a link answers is told by the requests that watched, and only up to the end of their
// watch: a request that slept would count its own wake-up, the very cost watching avoids. Where
// waking costs more than the watching limit (on some virtual machines a sleep in the socket adds
// 40 µs and more), a link waited asleep for a while (after a burst of callers, or a busy moment)
// would otherwise look too slow to watch for good, its requests then taking twice as long as they
// need. So a link judged too slow is watched anyway in a run of `kExploreRun` requests of every
// `kExploreEvery` while cores stand idle, each for at most that limit: replies that come within
// it bring the link's mean down, and watching resumes where it pays.

#include <chrono>

namespace velmora::internal {

class SpinPermit {
 public:
  using Clock = std::chrono::steady_clock;

  /// About what waking a sleeping thread adds to a round trip.
  static constexpr std::chrono::microseconds kWakeUp{15};
  /// Replies slower than this are waited asleep: watching would cost far more than it saves.
  static constexpr std::chrono::microseconds kWorthWatching{4 * kWakeUp};
  /// Of the requests of a link judged too slow to watch, a run of `kExploreRun` in every this
  /// many watches anyway (see above): a slow link pays at most `kExploreRun` times
  /// `kWorthWatching` of a core for this many requests.
  static constexpr unsigned kExploreEvery = 1024;
  /// A run rather than one: a lone watch after a stretch of sleeps is slower than the link
  /// (cores that stood idle have to come out of it first), so it would not tell.
  static constexpr unsigned kExploreRun = 16;

  /// Decides for a request whose link's replies took `typical` lately whether it watches, and
  /// until when (never beyond `deadline`). `explore`: the link is judged too slow and this is
  /// one of its requests that watch anyway.
  SpinPermit(Clock::duration typical, Clock::time_point deadline, bool explore = false) noexcept;
  /// The same with the cores that stand idle given rather than sampled.
  SpinPermit(Clock::duration typical, Clock::time_point deadline, bool explore, int idle) noexcept;
  ~SpinPermit() { release(); }
  SpinPermit(const SpinPermit&) = delete;
  SpinPermit& operator=(const SpinPermit&) = delete;

  bool held() const noexcept { return held_; }
  /// Until when it watches, if it does.
  Clock::time_point until() const noexcept { return until_; }
  /// Whether watching goes on: call now and then (it reads the clock).
  bool goOn() const noexcept { return Clock::now() < until_; }
  void release() noexcept;

 private:
  bool held_ = false;
  Clock::time_point until_{};
};

/// Cores with nothing to run now, as the system counts them (sampled at most every few
/// milliseconds for the whole process); 0 when unknown.
int idleCores() noexcept;

}  // namespace velmora::internal
