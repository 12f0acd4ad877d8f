#pragma once
// Links built for a test with a request wait shorter than the controller's.

#include <chrono>

#include "network/xservice/link_options.h"

/// The request wait of a test's links that meet a silent controller: each request left
/// unanswered costs the test this second, and a controller that does answer (the requests of
/// the connection among them) answers well within it even on a busy machine, where a wait of a
/// few hundred milliseconds now and then ran out first.
inline constexpr std::chrono::milliseconds kSilentRequestWait{1000};

inline velmora::internal::LinkOptions withRequestWait(std::chrono::milliseconds wait) {
  velmora::internal::LinkOptions options;
  options.requestWait = wait;
  return options;
}
