#pragma once
// Taking apart the controller's answer to one request. Operations are noexcept, and jsoncpp
// throws on most reads of a kind it did not expect, so every read of a reply checks the kind
// first, and what still escapes becomes -260 ("protocol mismatch") at the operation's boundary
// instead of terminating the program.
//
// The one rule of every reader: a reply that cannot be read as what the operation expects is
// never a success. It gives the code an operation names for the shape it misses (261 for a
// missing or short array in the kinematics and force-control replies), else 257 ("response
// unresolved"), whatever the operation: a verdict that is a text, a flag, an array, an object
// or a fraction is no verdict, and a value of the wrong shape is no value.

#include <json/value.h>
#include <velmora/error.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <type_traits>

#include "common/result_codes.h"

namespace velmora::internal {

/// Whether the reply is a bare controller code: a JSON integer within `int`, an unsigned value
/// below 2^31 or a real with no fraction within `int` (7.0 counts, 7.5 and "7" do not).
inline bool isIntegerReply(const Json::Value& reply) noexcept { return reply.isInt(); }

/// When the reply is a bare code, `ec` becomes that code, or `codeForZero` when it is 0 (a
/// success that carries none of the value the request asked for), and the result is true.
/// Otherwise false and `ec` untouched.
bool takeIntegerReply(const Json::Value& reply, std::error_code& ec, int codeForZero) noexcept;

/// Reads an integer of up to 64 bits: a JSON integer (an unsigned one above the signed range
/// keeps its bits) or a real with no fraction within the signed range. Other kinds, null and
/// flags included, give false and leave `out` untouched.
bool readInteger64(const Json::Value& value, std::int64_t& out) noexcept;

/// `readInteger64`, keeping the low bits that fit `T`, as a register of that width holds them.
template <typename T>
bool readLowBits(const Json::Value& value, T& out) noexcept {
  static_assert(std::is_integral_v<T>, "an integer type");
  std::int64_t wide = 0;
  if (!readInteger64(value, wide)) return false;
  out = static_cast<T>(static_cast<std::make_unsigned_t<T>>(static_cast<std::uint64_t>(wide)));
  return true;
}

/// A reply that is the controller's verdict: true with `code` for an integer (as
/// `isIntegerReply` takes it) and for null, a reply with no value, read as 0; false for any
/// other kind (text, flag, object, array, a number with a fraction or beyond int).
bool readReplyCode(const Json::Value& reply, int& code) noexcept;
/// For the operations that read a meaning of their own into some codes: after a request that
/// succeeded (`ec` clear), true with `code` when the reply is a verdict, false with `ec` = 257
/// when it is none; false with `ec` kept after a failed request.
bool takeReplyCode(const Json::Value& reply, int& code, std::error_code& ec) noexcept;
/// The code a reply carries (`readReplyCode`); 257 for a reply that is none.
int replyCode(const Json::Value& reply) noexcept;
/// When `ec` is clear, `ec` = `replyCode(reply)`; a failed request keeps its own code.
void takeReplyCode(const Json::Value& reply, std::error_code& ec) noexcept;
/// A text reply into `out` (true); any other kind leaves `out` and gives false.
bool readText(const Json::Value& reply, std::string& out);
/// The first `n` values of an array of numbers (flags and null read as 0/1 and 0) into `out`:
/// all or nothing, false when not an array, shorter than `n` or holding another kind.
bool readNumbers(const Json::Value& array, double* out, std::size_t n);

}  // namespace velmora::internal
