#pragma once
// A reply the test's simulator holds back until the test sends it: what the test does meanwhile
// happens, for certain, while the request waits for its answer, with no delay to race against
// on a busy machine.

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "velmora_sim/command_service.h"
#include "velmora_sim/request_log.h"

class HeldReply {
 public:
  /// The step to script for the key, once: it takes the request and sends nothing.
  velmora_sim::Behaviour behaviour() const {
    return velmora_sim::Behaviour::handle([*this](velmora_sim::Exchange& x) { take(x); }).times(1);
  }
  /// What the step does, for a handler that does more: keeps the request and sends nothing.
  void take(velmora_sim::Exchange& x) const {
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      state_->connection = x.connection();
      state_->request = x.request();
    }
    state_->came.notify_all();
    x.silent();
  }

  /// Whether the request came within `wait`.
  bool arrived(std::chrono::milliseconds wait = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> lock(state_->mutex);
    return state_->came.wait_for(lock, wait, [&] { return state_->connection != nullptr; });
  }

  /// Answers the request that came as the controller would: {form: {key: value}, "id": id}.
  void answer(Json::Value value) const {
    std::shared_ptr<velmora_sim::Connection> connection;
    Json::Value message;
    {
      std::lock_guard<std::mutex> lock(state_->mutex);
      connection = state_->connection;
      message[velmora_sim::formMember(state_->request.form)][state_->request.key] = std::move(value);
      message["id"] = state_->request.id;
    }
    if (connection) connection->send(message);
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable came;
    std::shared_ptr<velmora_sim::Connection> connection;
    velmora_sim::Request request;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};
