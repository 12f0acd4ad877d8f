// What the tool-end bus operations share, the board type's read, and the board's raw RS485
// exchange.

#include "robot/flangebox_bus.h"

#include <velmora/cobot.h>

#include <cstdint>
#include <vector>

#include "common/json_read.h"

namespace velmora {

using internal::logUid;
using internal::makeErrorCode;

namespace internal {

// A failed board-type read gives 0, which falls to the default case: the smallest limits, with 16
// RS485 bytes each way.
BoardLimits boardLimits(int type) noexcept {
  switch (type) {
    case 2:
    case 4:
      return {128, 944, 59};
    case 3:
      return {64, 432, 27};
    default:
      return {16, 48, 3};
  }
}

bool takeBusFailure(const Json::Value& reply, std::error_code& ec) noexcept {
  // Checked before the reply's shape, so an object carrying both "error" and "data" still counts
  // as a failure.
  if (!member(reply, "error").isNull()) {
    ec = makeErrorCode(kBusFailureCode);
    return true;
  }
  // An object without "error" is a result to be read, not a verdict.
  if (reply.isObject()) return false;
  // Otherwise the reply is the verdict alone: a code, or no verdict at all (257).
  int code = 0;
  if (!takeReplyCode(reply, code, ec)) return true;
  // A bare 0 passes. A bare 5, for example, sets `ec` to 5 and reports a failure.
  if (code != 0) {
    ec = makeErrorCode(code);
    return true;
  }
  return false;
}

const Json::Value* busResult(const Json::Value& reply, const char* name, std::size_t count,
                             std::error_code& ec) noexcept {
  // Static, so the pointer returned for a zero count stays valid after the call.
  static const Json::Value kNone(Json::arrayValue);
  if (count == 0) return &kNone;
  const Json::Value& values = member(member(reply, "data"), name);
  // A longer array is accepted; only its first `count` values are read.
  if (!values.isArray() || values.size() < count) {
    ec = makeErrorCode(kUnreadableReplyCode);
    return nullptr;
  }
  return &values;
}

}  // namespace internal

void BaseCobot::FBRS485SendData(int send_byte, int rev_byte, const std::vector<std::uint8_t>& send_data,
                                std::vector<std::uint8_t>& recv_data, std::error_code& ec) noexcept {
  internal::logEntry("uid: {} | FBRS485SendData send_byte: {} rev_byte: {} ec: {}", logUid, send_byte, rev_byte, ec);
  auto& robotImpl = impl();
  // For example, board type 3 allows 64, so a send_byte of 65 is refused. Both bounds are
  // inclusive, and 0 is allowed.
  const int limit = internal::boardLimits(internal::boardType(robotImpl)).rs485Bytes;
  internal::logBus(robotImpl, "uid: {} |  FBRS485SendData valid_size  | ({})", logUid, limit);
  if (send_byte < 0 || send_byte > limit || rev_byte < 0 || rev_byte > limit) {
    internal::refuseBus(robotImpl, ec,
                        "uid: {} |  FBRS485SendData error: Parameter send_byte or rev_byte out of range | ({})", logUid,
                        ec);
    return;
  }
  // The caller must size recv_data to rev_byte in advance; a mismatch is refused like an
  // out-of-range count.
  if (send_data.size() != static_cast<std::size_t>(send_byte) ||
      recv_data.size() != static_cast<std::size_t>(rev_byte)) {
    internal::refuseBus(robotImpl, ec,
                        "uid: {} |  FBRS485SendData error: Parameter byte len does not match data array size | ({})",
                        logUid, ec);
    return;
  }
  internal::runOperation(ec, [&]() VELMORA_FRAME_BODY {
    Json::Value request(Json::objectValue);
    request["send_len"] = send_byte;
    request["rev_len"] = rev_byte;
    Json::Value& bytes = request["send_data"] = Json::Value(Json::arrayValue);
    for (const std::uint8_t byte : send_data) bytes.append(byte);
    Json::Value reply;
    robotImpl.service->sendCommand("modbusRTU.data.rw", request, reply, ec, robotImpl.service->requestWait());
    if (ec) {
      // Nothing came back: as many zero bytes as were asked for.
      recv_data.assign(static_cast<std::size_t>(rev_byte), 0);
      return;
    }
    // From here on, every failure leaves recv_data empty, unlike the zero-filled result of a
    // failed send.
    recv_data.clear();
    if (internal::takeBusFailure(reply, ec)) return;
    const Json::Value* received = internal::busResult(reply, "rev_data", static_cast<std::size_t>(rev_byte), ec);
    if (received == nullptr) return;
    // Filled aside so that a value readLowBits refuses partway leaves recv_data empty rather than
    // half-filled.
    std::vector<std::uint8_t> bytesRead(static_cast<std::size_t>(rev_byte));
    for (Json::ArrayIndex i = 0; i < bytesRead.size(); ++i) {
      if (!internal::readLowBits((*received)[i], bytesRead[i])) {
        ec = makeErrorCode(internal::kUnreadableReplyCode);
        return;
      }
    }
    recv_data = std::move(bytesRead);
  });
  // Not reached by the argument refusals, which return after writing their own line.
  internal::logBus(robotImpl, "uid: {} |  FBRS485SendData end, ec:{}", logUid, ec);
}

}  // namespace velmora
