/*
 * Turns one raw controller message into a MotionMessage. An object whose "c" member is an object
 * is read as a reply; anything else is tried as a last-error report. A reply keeps its id, split
 * into id and custom part, and every negative integer result as a refusal. A report is rejected
 * whole when any member it has is of the wrong kind; otherwise its code, stop flag, waypoint,
 * finish state and finish remark are filled in.
 */
#include "motion_control/motion_report.h"

#include <velmora/error.h>

#include <cctype>
#include <cstdint>
#include <limits>
#include <optional>

#include "common/json_read.h"
#include "common/reply_read.h"

namespace velmora::internal {

namespace {

std::optional<int> integerNumber(const Json::Value& value) noexcept {
  int out = 0;
  if (integerResult(value, out)) return out;
  return std::nullopt;
}

// The integer a text starts with, as the standard decimal conversion reads it (leading white
// space and a sign allowed); nothing when there is none or it leaves the 32-bit range.
std::optional<int> leadingInteger(const std::string& text, std::size_t from) noexcept {
  std::size_t i = from;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digits = i;
  std::int64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    value = value * 10 + (text[i++] - '0');
    // The bound is one above the int maximum so that "-2147483648" still parses; the signed value
    // is checked against the real range below.
    if (value > std::int64_t{std::numeric_limits<int>::max()} + 1) return std::nullopt;
  }
  if (i == digits) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(value);
}

// Keeps reported - 32 inside int: a reported INT_MIN gives INT_MIN instead of overflowing.
int clampToInt(std::int64_t value) noexcept {
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(value);
}

bool readReply(const Json::Value& message, MotionReply& out) {
  const Json::Value& results = member(message, "c");
  if (!results.isObject()) return false;
  readString(member(message, "id"), out.cmdID);
  splitCustomInfo(out.cmdID, out.customInfo);
  for (auto it = results.begin(); it != results.end(); ++it) {
    const auto code = integerNumber(*it);
    // Results that are not integral numbers, such as strings or flags, are neither refusals nor
    // errors.
    if (code && *code < 0) out.refusals.push_back(*code);
  }
  return true;
}

bool readReport(const Json::Value& message, MotionReport& out) {
  const Json::Value& body = member(member(message, "n"), kLastErrorTopic);
  if (!body.isObject()) return false;
  const Json::Value& data = member(body, "data");
  if (!data.isNull() && !data.isObject()) return false;
  int reported = 0;
  std::string id;
  std::string text;
  int point = 0;
  // A missing "error" means code 0, but one that is present and not an integral number rejects the
  // report.
  if (hasMember(body, "error") && !integerNumber(member(body, "error")).has_value()) return false;
  if (hasMember(body, "error")) reported = *integerNumber(member(body, "error"));
  if (!readString(member(data, "id"), id) || !readString(member(data, "msg"), text)) return false;
  const Json::Value& pointValue = member(data, "point");
  if (!pointValue.isNull()) {
    const auto p = integerNumber(pointValue);
    if (!p) return false;
    point = *p;
  }

  int code = 0;
  // A stop leaves the code at 0, so the report carries no error, unless the message text contains
  // "ik", which recomputes the code from the reported value.
  if (reported == -1 || reported == -257) {
    out.stop = true;
  } else {
    code = reported;
  }
  // Tested before the split, so a '#' in the custom part also counts.
  out.hasHash = id.find('#') != std::string::npos;
  splitCustomInfo(id, out.customInfo);
  out.cmdID = std::move(id);
  out.point = point;
  out.finished = text.find("finish") != std::string::npos;
  if (out.finished) {
    const auto colon = text.find(':');
    if (colon != std::string::npos) {
      // For "finish:5" the remark is the category's text for code 5; a colon followed by no
      // integer leaves the remark empty.
      if (const auto remark = leadingInteger(text, colon + 1)) out.remark = apiErrorCategory().message(*remark);
    }
  }
  // Inverse-kinematics failures are reported as -32 - n for the controller's n.
  if (text.find("ik") != std::string::npos) code = clampToInt(std::int64_t{reported} - 32);
  out.error = makeErrorCode(code);
  return true;
}

}  // namespace

bool integerResult(const Json::Value& value, int& out) noexcept {
  switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
      return readInt(value, out);
    default:
      return false;
  }
}

int resultCode(const Json::Value& result) noexcept { return replyCode(result); }

void splitCustomInfo(std::string& id, std::string& customInfo) {
  const auto star = id.find('*');
  if (star == std::string::npos) return;
  // For "mv#3*a*b", id becomes "mv#3" and customInfo "a*b".
  customInfo = id.substr(star + 1);
  id.erase(star);
}

MotionMessage interpretMotionMessage(const Json::Value& message) {
  MotionMessage out;
  if (!message.isObject()) return out;
  if (member(message, "c").isObject()) {
    if (readReply(message, out.reply)) out.kind = MotionMessage::Kind::reply;
    return out;
  }
  if (readReport(message, out.report)) out.kind = MotionMessage::Kind::report;
  return out;
}

}  // namespace velmora::internal
