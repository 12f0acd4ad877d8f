// The state stream across a reconnection of the command link: a restarted controller knows
// neither where the stream goes nor what it carries, so both are told again. Everything here
// runs on the link's I/O thread and waits for nothing; the replies come back as callbacks.

#include <velmora/error.h>

#include <chrono>
#include <memory>
#include <set>

#include "common/globals.h"
#include "common/json_read.h"
#include "common/operation_log.h"
#include "robot_impl/robot_impl.h"

namespace velmora {

namespace {

// The controller accepted a request: the set form answers the integer 0, the command form 0 or
// nothing.
bool accepted(const Json::Value& reply, const char* form, const char* key) {
  const Json::Value& value = internal::member(internal::member(reply, form), key);
  if (*form == 'c' && value.isNull()) return true;
  int code = -1;
  return internal::readInt(value, code) && code == 0;
}

}  // namespace

void BaseRobot::Impl::restoreStateStream() noexcept {
  try {
    // Decided and sent under the lock: a stop or a start of the program either comes after
    // these requests on the wire or keeps them from leaving.
    std::unique_lock<std::mutex> lock(streamMutex_);
    const std::uint64_t epoch = streamEpoch_;
    const int interval = streamInterval_;
    std::error_code ec;
    if (!streamAddress_.empty()) {
      service->setValueAsync(
          "eci.ip", Json::Value(streamAddress_),
          [this](const Json::Value& reply) {
            if (accepted(reply, "s", "eci.ip")) return;
            internal::logOperation(service->logger(), spdlog::level::warn,
                                   "uid: {} | the controller refused the local address again", internal::logUid);
          },
          ec, this);
    }
    if (!receiver->isReceiving()) return;

    // Runs `next` (under the lock, so that it sends before any later stop or start counts
    // itself) when the reply accepts and the stream is still the one this restore began for.
    // A refusal marks the stream stopped; a stop or start since then leaves everything to it.
    const auto onAccepted = [this, epoch](const Json::Value& reply, const char* form, const char* key,
                                          const auto& next) {
      const bool ok = accepted(reply, form, key);
      std::lock_guard<std::mutex> guard(streamMutex_);
      if (streamEpoch_ != epoch) return;
      if (ok) {
        next();
        return;
      }
      receiver->markStopped();
      internal::logOperation(service->logger(), spdlog::level::warn,
                             "uid: {} | state stream not restored: {} refused, marked stopped", internal::logUid, key);
    };
    const auto firstPacketWait = std::chrono::nanoseconds(service->options().firstPacketWait);
    // Bounded even when no reply ever comes: the stream is then marked stopped by its reader.
    receiver->expectBy(std::chrono::steady_clock::now() + service->requestWait() + firstPacketWait);

    Json::Value names(Json::arrayValue);
    for (const std::string& name : receiver->fieldSet()) names.append(name);
    // The port and the start follow only an accepted subscription: a controller publishing
    // other fields than the receiver decodes would fill nothing.
    const auto onFields = [this, onAccepted, interval, firstPacketWait](const Json::Value& reply) {
      onAccepted(reply, "s", "eci.fields.out", [&] {
        std::error_code sent;
        // As at a start, a refused port is only logged: the controller may send to the one it knew.
        Json::Value broadcastIn(Json::objectValue);
        broadcastIn["broadcast_in"] = receiver->port();
        service->setValueAsync(
            "eci.port", broadcastIn,
            [this](const Json::Value& portReply) {
              if (accepted(portReply, "s", "eci.port")) return;
              internal::logOperation(service->logger(), spdlog::level::info,
                                     "uid: {} | state data port not restored, the controller refused it",
                                     internal::logUid);
            },
            sent, this);
        service->sendCommandAsync(
            "eci.pub.start", Json::Value(interval),
            [this, onAccepted, firstPacketWait](const Json::Value& startReply) {
              onAccepted(startReply, "c", "eci.pub.start",
                         [&] { receiver->expectBy(std::chrono::steady_clock::now() + firstPacketWait); });
            },
            sent, this);
      });
    };
    service->setValueAsync("eci.fields.out", names, onFields, ec, this);
    lock.unlock();
    // A send that failed means the link is down again: the next connection restores.
    internal::logOperation(service->logger(), spdlog::level::info,
                           "uid: {} | state stream asked for again: port {}, {} ms, {} field(s){}", internal::logUid,
                           receiver->port(), interval, names.size(), ec ? " (link down)" : "");
  } catch (...) {
    // Only memory exhaustion gets here; the reader marks the stream stopped when nothing comes.
  }
}

}  // namespace velmora
