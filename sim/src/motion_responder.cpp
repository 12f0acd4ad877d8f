/*
 * Answers queued motion commands under the keys in kQueuedKeys, then reports each one as "start",
 * "finish:0" or an error in a kTopic notification on the connection it came in on. A request with
 * a string id becomes one Command per path element. That command is handed to the arm with
 * callbacks when following, held in `unreported` until finishPending or finishOldest, or reported
 * by a timer after a random delay once finishAfter was called. Requests without a string id get
 * only a reply. A failure, refusal or "move.reset" calls dropAllLocked, and its new `generation`
 * silences every timer and arm callback captured before it.
 */
#include "velmora_sim/motion_responder.h"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <random>

#include "velmora_sim/command_service.h"
#include "velmora_sim/simulator.h"

namespace velmora_sim {

namespace {

constexpr const char* kTopic = "move.last_error_with_setting";
constexpr const char* kQueuedKeys[] = {"move.j",  "move.jc", "move.l",    "move.c",
                                       "move.cf", "move.sp", "move.wait", "move.replay"};

// Builds a report body; ("7", 1, "finish:0", 0) gives
// {"error":0,"data":{"id":"7","point":1,"msg":"finish:0"}}.
Json::Value reportBody(const std::string& id, int point, const std::string& msg, int error) {
  Json::Value body;
  body["error"] = error;
  body["data"]["id"] = id;
  body["data"]["point"] = point;
  body["data"]["msg"] = msg;
  return body;
}

// The bodies of one request's commands: the elements of "path", else the body itself.
std::vector<const Json::Value*> commandBodies(const Json::Value& body) {
  std::vector<const Json::Value*> bodies;
  // An empty "path" array yields no bodies, and so no commands to report. The pointers point into
  // `body` and live only as long as it does.
  if (body.isObject() && body["path"].isArray()) {
    for (const auto& command : body["path"]) bodies.push_back(&command);
  } else {
    bodies.push_back(&body);
  }
  return bodies;
}

// The id a command is reported under: its request's id, with "*custom" where the command
// carries a custom text.
std::string commandId(const std::string& id, const Json::Value& command) {
  // Id "7" with custom "a" gives "7*a". A non-string custom, or a command that is not an object,
  // keeps "7".
  const Json::Value& custom = command.isObject() ? command["custom"] : Json::Value::nullSingleton();
  return custom.isString() ? id + "*" + custom.asString() : id;
}

}  // namespace

// Kept in a shared_ptr so timers can hold it alive while arm callbacks and handlers test it
// through weak pointers.
struct MotionResponder::State : std::enable_shared_from_this<State> {
  struct Command {
    std::string id;
    int point = 0;
    // Weak, so a connection that goes away is not kept alive by reports still pending; send skips
    // it.
    std::weak_ptr<Connection> connection;
    bool fails = false;
    int error = 0;
    std::string msg;
  };

  explicit State(Simulator& sim) : io(sim.io()), service(sim.command()), arm(sim.arm()) {}

  // Refusals are checked for every body before any is queued, so one refused path element queues
  // none of the request.
  void onQueued(Exchange& exchange) {
    const Request& request = exchange.request();
    const auto bodies = commandBodies(request.payload);
    if (following.load()) {
      // An arm refuses what it cannot do when the request comes, and queues nothing of it. With
      // the power off it refuses the request; a queued target it will not run (out of reach,
      // past a limit) it takes and reports as a controller does, with the error and the
      // command's id, holding nothing after it.
      for (std::size_t i = 0; i < bodies.size(); ++i) {
        const int refusal = arm.admit(request.key, *bodies[i]);
        if (refusal == 0) continue;
        // A request without a string id cannot be reported under an id, so even a target refusal
        // comes back as the reply code.
        if (refusal == ArmState::kPowerOff || !request.id.isString()) return exchange.reply(refusal);
        // The request itself is accepted, and the refusal comes as a report whose point is the
        // refused body's index; a refusal at the third element reports point 2.
        exchange.reply(0);
        Command refused;
        refused.id = commandId(request.id.asString(), *bodies[i]);
        refused.point = static_cast<int>(i);
        refused.connection = exchange.connection();
        {
          std::lock_guard<std::mutex> lock(mutex);
          // The generation moves on before the arm clears, so any callback of an earlier command
          // that fires meanwhile reports nothing.
          dropAllLocked();
        }
        arm.clear();
        send(refused, "error", refusal);
        return;
      }
    }
    if (!request.id.isString()) {
      // Immediate commands move the arm and are never reported.
      bool taken = true;
      if (following.load()) {
        std::vector<ArmState::Command> moves;
        for (const Json::Value* body : bodies) moves.push_back({request.key, *body, {}, {}, false, {}});
        taken = arm.enqueue(std::move(moves));
      }
      exchange.reply(taken ? 0 : -1);
      return;
    }
    const std::string id = request.id.asString();
    // Replying and queuing under one lock keeps the commands of concurrent requests in the order
    // of their replies.
    std::lock_guard<std::mutex> lock(mutex);
    exchange.reply(0);
    std::vector<Command> commands;
    int point = 0;
    for (const Json::Value* body : bodies) {
      Command command;
      command.id = commandId(id, *body);
      command.point = point++;
      command.connection = exchange.connection();
      // Counts only while a failure is armed. After failCommand(3, ...), a two-command request
      // followed by another makes the second request's first command fail, and failAt goes back to
      // 0.
      if (failAt != 0 && ++counted == failAt) {
        command.fails = true;
        command.error = failError;
        command.msg = failMsg;
        failAt = 0;
      }
      commands.push_back(std::move(command));
    }
    if (following.load()) {
      followArm(exchange, bodies, std::move(commands));
      return;
    }
    if (!timed) {
      for (auto& c : commands) unreported.push_back(std::move(c));
      return;
    }
    // Scheduled after the reply has been written, so the reply comes first on the wire.
    std::uniform_int_distribution<long long> pick(minDelay.count(), maxDelay.count());
    // lastDue keeps batches in arrival order even when a later one draws a shorter delay: if the
    // previous batch is due at now+80 ms and this one draws 30 ms, it is due at now+80 ms too.
    auto when = std::max(std::chrono::steady_clock::now() + std::chrono::milliseconds(pick(random)), lastDue);
    lastDue = when;
    const std::uint64_t gen = generation;
    auto self = shared_from_this();
    asio::post(io, [self, when, gen, commands = std::move(commands)]() mutable {
      // The timer is captured in its own handler so it lives until it fires; `self` keeps State
      // alive for the same span.
      auto timer = std::make_shared<asio::steady_timer>(self->io, when);
      timer->async_wait([self, timer, gen, commands = std::move(commands)](const std::error_code& ec) {
        if (ec) return;
        for (const auto& c : commands) {
          // Stops at the first command that fails or whose generation is stale; the rest of the
          // batch is never reported.
          if (!self->sendFinish(c, gen)) break;
        }
      });
    });
  }

  // Hands the commands to the arm, which reports them as its motion begins and ends.
  void followArm(Exchange& exchange, const std::vector<const Json::Value*>& bodies, std::vector<Command> commands) {
    // Each move's start, finish and failure callbacks hold copies of the command and generation
    // but only a weak pointer to State, so one fired after State is gone does nothing.
    std::vector<ArmState::Command> moves;
    const std::weak_ptr<State> weak = shared_from_this();
    const std::uint64_t gen = generation;
    for (std::size_t i = 0; i < commands.size(); ++i) {
      const Command& c = commands[i];
      moves.push_back({exchange.request().key, *bodies[i],
                       [weak, c, gen] {
                         if (const auto self = weak.lock()) self->armStarted(c, gen);
                       },
                       [weak, c, gen] {
                         if (const auto self = weak.lock()) self->armFinished(c, gen);
                       },
                       c.fails,
                       [weak, c, gen](int code) {
                         if (const auto self = weak.lock()) self->armFailed(c, gen, code);
                       }});
    }
    if (!arm.enqueue(std::move(moves))) {
      exchange.reply(-1);
      return;
    }
    followed += commands.size();
  }

  void armStarted(const Command& command, std::uint64_t gen) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (gen != generation) return;
      // A failing command reports its failure in place of "start" as soon as the arm starts it,
      // and drops everything queued after it.
      if (command.fails) dropAllLocked();
    }
    if (command.fails) {
      send(command, command.msg, command.error);
    } else if (starts) {
      send(command, "start", 0);
    }
  }

  // The arm refused the command's way as it began, or stopped under it: the controller reports
  // the error and holds nothing after it.
  void armFailed(const Command& command, std::uint64_t gen, int code) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (gen != generation) return;
      dropAllLocked();
    }
    send(command, "error", code);
  }

  void armFinished(const Command& command, std::uint64_t gen) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (gen != generation) return;
      if (followed > 0) --followed;
    }
    send(command, "finish:0", 0);
  }

  void send(const Command& command, const std::string& msg, int error) {
    if (const auto connection = command.connection.lock()) {
      connection->send(notification(reportBody(command.id, command.point, msg, error)));
    }
  }

  // False once the command failed: the controller holds nothing after it.
  bool sendFinish(const Command& command, std::uint64_t gen) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (gen != generation) return false;
      // Dropping before delivery bumps the generation, so the rest of this batch and any later
      // timed batch stop at their next check.
      if (command.fails) dropAllLocked();
    }
    return deliver(command);
  }

  // The caller holds mutex. Commands already handed to the arm stay with it unless the caller also
  // calls arm.clear.
  void dropAllLocked() {
    unreported.clear();
    followed = 0;
    ++generation;
  }

  bool deliver(const Command& command) {
    if (starts) send(command, "start", 0);
    if (command.fails) {
      send(command, command.msg, command.error);
      return false;
    }
    send(command, "finish:0", 0);
    return true;
  }

  // Gives {"id": N, "n": {kTopic: body}}, with N counting up from 1 across this State's reports.
  // It is atomic because reports go out without mutex.
  Json::Value notification(Json::Value body) {
    Json::Value message;
    message["id"] = Json::UInt64(++notificationId);
    message["n"][kTopic] = std::move(body);
    return message;
  }

  // Takes up to n of the oldest held commands under the lock and reports them outside it. With
  // five held and the third failing, it returns 3 and the last two are discarded.
  int finish(std::size_t n) {
    std::vector<Command> due;
    {
      std::lock_guard<std::mutex> lock(mutex);
      n = std::min(n, unreported.size());
      due.assign(unreported.begin(), unreported.begin() + static_cast<std::ptrdiff_t>(n));
      unreported.erase(unreported.begin(), unreported.begin() + static_cast<std::ptrdiff_t>(n));
    }
    int reported = 0;
    for (const auto& c : due) {
      ++reported;
      if (c.fails) {
        std::lock_guard<std::mutex> lock(mutex);
        dropAllLocked();
      }
      if (!deliver(c)) break;
    }
    return reported;
  }

  asio::io_context& io;
  CommandService& service;
  ArmState& arm;
  mutable std::mutex mutex;
  std::deque<Command> unreported;
  std::atomic<bool> following{false};
  std::size_t followed = 0;  // handed to the arm, not yet reported
  bool timed = false;
  std::chrono::milliseconds minDelay{0};
  std::chrono::milliseconds maxDelay{0};
  std::chrono::steady_clock::time_point lastDue{};
  std::uint64_t generation = 0;
  std::mt19937_64 random{20240611};
  std::atomic<bool> starts{false};
  std::uint64_t counted = 0;  // commands received since `failCommand`
  std::uint64_t failAt = 0;   // 0: none
  int failError = 0;
  std::string failMsg;
  std::atomic<std::uint64_t> notificationId{0};
};

MotionResponder::MotionResponder(Simulator& sim) : state_(std::make_shared<State>(sim)) {
  std::weak_ptr<State> weak = state_;
  for (const char* key : kQueuedKeys) {
    sim.command().serve(Form::command, key, [weak](Exchange& exchange) {
      if (const auto state = weak.lock()) {
        state->onQueued(exchange);
      } else {
        exchange.reply(0);
      }
    });
  }
  sim.command().serve(Form::command, "move.reset", [weak](Exchange& exchange) {
    if (const auto state = weak.lock()) {
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->dropAllLocked();
      }
      state->arm.clear();
    }
    exchange.reply(0);
  });
}

MotionResponder::~MotionResponder() = default;

// Timed reporting stays on from here. finishAfter(-5 ms, 20 ms) gives 0 to 20 ms; finishAfter(50
// ms, 20 ms) gives exactly 50 ms.
void MotionResponder::finishAfter(std::chrono::milliseconds min, std::chrono::milliseconds max) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->timed = true;
  state_->minDelay = std::max(min, std::chrono::milliseconds(0));
  state_->maxDelay = std::max(max, state_->minDelay);
}

void MotionResponder::followArm() {
  state_->arm.enableMotion();
  state_->following.store(true);
}

void MotionResponder::reportStarts(bool on) { state_->starts.store(on); }

// n of 0 or less disarms. Counting restarts, so n = 1 fails the next command received.
void MotionResponder::failCommand(int n, int error, std::string msg) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->counted = 0;
  state_->failAt = n > 0 ? static_cast<std::uint64_t>(n) : 0;
  state_->failError = error;
  state_->failMsg = std::move(msg);
}

// size_t(-1) is the largest count, so every held command is taken; a negative n to finishOldest
// reports none.
int MotionResponder::finishPending() { return state_->finish(static_cast<std::size_t>(-1)); }

int MotionResponder::finishOldest(int n) { return state_->finish(static_cast<std::size_t>(std::max(n, 0))); }

void MotionResponder::report(const std::string& id, int point, const std::string& msg, int error) {
  reportRaw(reportBody(id, point, msg, error));
}

// Goes through the service's notify instead of one connection, and takes no notification id from
// State.
void MotionResponder::reportRaw(const Json::Value& body) {
  Json::Value topics;
  topics[kTopic] = body;
  state_->service.notify(topics);
}

// Timed batches still waiting on their timers are not counted.
std::size_t MotionResponder::pending() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->unreported.size() + state_->followed;
}

}  // namespace velmora_sim
