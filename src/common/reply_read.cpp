/*
 * Reads the controller's bare verdicts and plain values out of a reply. Each function checks the
 * JSON kind before converting, so no jsoncpp accessor is reached for a kind it would reject.
 * readReplyCode is the base of the code readers. takeReplyCode and replyCode turn a reply that is
 * no verdict into kUnreadableReplyCode.
 */
#include "common/reply_read.h"

#include <cmath>

#include "common/json_convert.h"

namespace velmora::internal {

bool takeIntegerReply(const Json::Value& reply, std::error_code& ec, int codeForZero) noexcept {
  if (!isIntegerReply(reply)) return false;
  const int code = reply.asInt();
  // A reply of 5 sets 5. A reply of 0 with codeForZero 257 sets 257.
  ec = makeErrorCode(code != 0 ? code : codeForZero);
  return true;
}

bool readInteger64(const Json::Value& value, std::int64_t& out) noexcept {
  switch (value.type()) {
    case Json::intValue:
      out = value.asLargestInt();
      return true;
    case Json::uintValue:
      out = static_cast<std::int64_t>(value.asLargestUInt());
      return true;
    case Json::realValue: {
      const double d = value.asDouble();
      // 2^63 is exact as a double; the comparisons are false for NaN.
      constexpr double kLimit = 9223372036854775808.0;
      // The bound admits -2^63 and refuses 2^63; for example 1e19 is refused, and so is 2.5.
      if (!(std::trunc(d) == d && d >= -kLimit && d < kLimit)) return false;
      out = static_cast<std::int64_t>(d);
      return true;
    }
    default:
      return false;
  }
}

bool readReplyCode(const Json::Value& reply, int& code) noexcept {
  if (reply.isNull()) {
    code = 0;
    return true;
  }
  if (!isIntegerReply(reply)) return false;
  code = reply.asInt();
  return true;
}

bool takeReplyCode(const Json::Value& reply, int& code, std::error_code& ec) noexcept {
  // A failed request keeps its code, and its reply is not read.
  if (ec) return false;
  if (readReplyCode(reply, code)) return true;
  ec = makeErrorCode(kUnreadableReplyCode);
  return false;
}

int replyCode(const Json::Value& reply) noexcept {
  int code = 0;
  return readReplyCode(reply, code) ? code : kUnreadableReplyCode;
}

void takeReplyCode(const Json::Value& reply, std::error_code& ec) noexcept {
  if (!ec) ec = makeErrorCode(replyCode(reply));
}

bool readText(const Json::Value& reply, std::string& out) {
  if (!reply.isString()) return false;
  out = reply.asString();
  return true;
}

bool readNumbers(const Json::Value& array, double* out, std::size_t n) {
  // A size_t above the unsigned range would wrap in this cast.
  return jsonToArray(array, out, static_cast<unsigned>(n)) == 0;
}

}  // namespace velmora::internal
