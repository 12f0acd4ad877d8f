// The frame's own pieces: reply codes by kind, the shared checks and their lines, the
// boundary that turns a stray throw into -260.
#include <gtest/gtest.h>

#include <stdexcept>

#include "robot/operation_frame.h"
#include "support/log_capture.h"

namespace velmora::internal {
namespace {

// Each row pairs a reply with the code replyCode must derive from it. A null reply or 0 gives 0.
// An integral number passes through, even when stored as the double 7.0. Any other reply gives
// 257: a fractional double, a numeric string, a bool, an object, an array, or an integer of 2^40
// that does not fit an int.
TEST(OperationFrame, ReplyCodeByKind) {
  struct Case {
    Json::Value reply;
    int code;
  };
  Json::Value object(Json::objectValue);
  object["error"] = -3;
  const Case cases[] = {
      {Json::Value(), 0},
      {Json::Value(0), 0},
      {Json::Value(-3), -3},
      {Json::Value(7.0), 7},
      {Json::Value(2.5), 257},
      {Json::Value("0"), 257},
      {Json::Value(true), 257},
      {object, 257},
      {Json::Value(Json::arrayValue), 257},
      {Json::Value(Json::UInt64(1) << 40), 257},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(replyCode(c.reply), c.code) << c.reply.toStyledString();
    // The code is set to 263 before takeReplyCode runs. This shows that an already failed request
    // keeps its code whatever the reply holds, including a valid 0.
    std::error_code ec = makeErrorCode(263);
    takeReplyCode(c.reply, ec);
    EXPECT_EQ(ec.value(), 263) << "a failed request keeps its own code";
  }
}

// runOperation clears the caller's code before the body runs. Any exception that escapes the body
// leaves -260 behind. That covers jsoncpp's error from indexing an integer value by member name as
// well as a standard exception.
TEST(OperationFrame, BoundaryMapsStrayThrowsToProtocolMismatch) {
  std::error_code ec = makeErrorCode(5);
  runOperation(ec, [] {});
  EXPECT_EQ(ec.value(), 0) << "cleared first";
  runOperation(ec, [] { Json::Value(3)["member"]; });
  EXPECT_EQ(ec.value(), -260);
  runOperation(ec, [] { throw std::out_of_range("x"); });
  EXPECT_EQ(ec.value(), -260);
}

// A refusing check writes its code into ec and logs its format line. The line is filled with the
// uid, then the mode where the format asks for one, then the code. Only the tail of each line is
// searched, so the uid text does not matter here.
TEST(OperationFrame, SharedChecksRefuseWithTheirLine) {
  LogCapture log;
  BaseRobot::Impl impl;  // never connected: no motion control of either kind
  std::error_code ec;
  EXPECT_FALSE(requireMotionControl(impl, ec, "uid: {} | moveReset uninitialized({})"));
  EXPECT_EQ(ec.value(), 255);
  EXPECT_TRUE(log.contains("moveReset uninitialized(255)"));
  EXPECT_FALSE(requireRlTaskControl(impl, ec, "uid: {} | runProject control mode error {} ({})"));
  EXPECT_EQ(ec.value(), 262);
  EXPECT_TRUE(log.contains("runProject control mode error Idle (262)"));
  // refuse takes the code first and then its own format arguments. Passing ec last prints the code
  // it has just set, 258.
  refuse(impl, ec, 258, "uid: {} | setDefaultSpeed speed {} over-range ({})", logUid, 2.5, ec);
  EXPECT_EQ(ec.value(), 258);
  EXPECT_TRUE(log.contains("setDefaultSpeed speed 2.5 over-range (258)"));
}

// readNumbers writes into out only when every requested entry is a number. A string in the middle
// leaves all three slots at 9, and asking for 4 entries from a 3-element array fails.
TEST(OperationFrame, ReadNumbersIsAllOrNothing) {
  Json::Value three(Json::arrayValue), mixed(Json::arrayValue);
  for (double v : {1.0, 2.0, 3.0}) three.append(v);
  mixed.append(1.0);
  mixed.append("2");
  mixed.append(3.0);
  double out[3] = {9, 9, 9};
  EXPECT_FALSE(readNumbers(mixed, out, 3));
  EXPECT_EQ(out[0], 9);
  EXPECT_FALSE(readNumbers(three, out, 4));
  EXPECT_TRUE(readNumbers(three, out, 3));
  EXPECT_EQ(out[2], 3.0);
}

}  // namespace
}  // namespace velmora::internal
