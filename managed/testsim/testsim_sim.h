#pragma once
// The simulator handle of the test-only C interface, shared by its files.

#include <memory>
#include <mutex>

#include "native/abi_core.h"
#include "velmora_sim/request_log.h"
#include "velmora_sim/simulator.h"

/// The request `vts_sim_hold_reply` keeps unanswered, once it came.
struct vts_held_reply {
  std::mutex mutex;
  std::shared_ptr<velmora_sim::Connection> connection;
  velmora_sim::Request request;
};

struct vts_sim final : velmora::internal::LiveHandle {
  std::unique_ptr<velmora_sim::Simulator> sim;
  std::shared_ptr<vts_held_reply> held = std::make_shared<vts_held_reply>();
};

/// The simulator behind a handle; a null handle is refused.
inline velmora_sim::Simulator& simOf(vts_sim* handle) { return *velmora::internal::required(handle, "sim").sim; }
