/*
 * Checks how interpretMotionMessage sorts a parsed controller message into a reply, a report or an
 * ignored message, and what it reads from each: refusal codes, command id, custom info, point,
 * finish, stop, error and remark. Further tables cover splitCustomInfo, which cuts custom info off
 * an id, and resultCode, which reads a reply's code. Each row becomes a case named after its index
 * and text.
 */
#include "motion_control/motion_report.h"
#include "common/case_name.h"

#include <velmora/error.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json_match.h"
#include "support/lang_guard.h"

using namespace velmora::internal;
using Kind = MotionMessage::Kind;

namespace {

// A reply carries its codes in "c", keyed by command. refusals lists the codes the reader should
// keep, in key order.
struct ReplyRow {
  const char* message;
  std::vector<int> refusals;
  const char* id;
  const char* custom;
};

// Only negative whole numbers count as refusals: -3.0 reads as -3, while 0, 5, -3.5, the string
// "-16" and true give none. Every key of "c" is read. A numeric id becomes its text ("7"), an
// array id becomes empty, and "*pick" is split off into the custom info.
const ReplyRow kReplyRows[] = {
    {R"({"c":{"move.l":-16},"id":"l#3"})", {-16}, "l#3", ""},
    {R"({"c":{"move.l":-3.0},"id":"l#3*pick"})", {-3}, "l#3", "pick"},
    {R"({"c":{"move.l":-20},"id":"l#3"})", {-20}, "l#3", ""},
    {R"({"c":{"move.l":0},"id":"l#3"})", {}, "l#3", ""},
    {R"({"c":{"move.l":-21},"id":"l#3"})", {-21}, "l#3", ""},
    {R"({"c":{"move.l":-2},"id":"l#3"})", {-2}, "l#3", ""},
    {R"({"c":{"move.l":-50002},"id":"l#3"})", {-50002}, "l#3", ""},
    {R"({"c":{"move.l":-1},"id":"l#3"})", {-1}, "l#3", ""},
    {R"({"c":{"move.l":5},"id":"l#3"})", {}, "l#3", ""},
    {R"({"c":{"move.l":-3.5},"id":"l#3"})", {}, "l#3", ""},
    {R"({"c":{"move.l":"-16"},"id":"l#3"})", {}, "l#3", ""},
    {R"({"c":{"move.l":true},"id":"l#3"})", {}, "l#3", ""},
    {R"({"c":{"a":-4,"b":-17},"id":7})", {-4, -17}, "7", ""},
    {R"({"c":{"a":-4},"id":[7]})", {-4}, "", ""},
};

void PrintTo(const ReplyRow& c, std::ostream* out) { *out << velmora_test::caseName(c.message); }

class MotionReplies : public ::testing::TestWithParam<ReplyRow> {};

TEST_P(MotionReplies, Read) {
  const ReplyRow& row = GetParam();
  const MotionMessage m = interpretMotionMessage(parseJson(row.message));
  ASSERT_EQ(m.kind, Kind::reply) << row.message;
  EXPECT_EQ(m.reply.refusals, row.refusals) << row.message;
  EXPECT_EQ(m.reply.cmdID, row.id) << row.message;
  EXPECT_EQ(m.reply.customInfo, row.custom) << row.message;
}

INSTANTIATE_TEST_SUITE_P(MotionReport, MotionReplies, ::testing::ValuesIn(kReplyRows),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.message); });

// hasHash follows whether the id holds a '#', so "plain" and a numeric id read false.
struct ReportRow {
  const char* body;
  const char* id;
  const char* custom;
  bool hasHash;
  int point;
  bool finished;
  bool stop;
  int error;
  std::string remark;
  bool notifies;
};

// The texts in English, whatever the language while the table is built.
std::string englishText(int code) {
  LangGuard english(1);
  return apiErrorCategory().message(code);
}
const std::string textOf0 = englishText(0);
const std::string textOfMinus16 = englishText(-16);

// A "finish:" message marks the report finished. The number after it, past spaces and before any
// trailing text, picks the remark, while text that is not a number or that overflows leaves the
// remark empty but keeps the finish. An error of -1 with "ik" reads as -33 with stop set, and a
// missing error reads as -32. Error -257 reads as a stop with error 0 that notifies nothing, and
// -1 with "finish" is a finished stop with error 0. Other errors pass through, down to the lowest
// int.
const ReportRow kReportRows[] = {
    {R"({"error":0,"data":{"id":"j#4*pick","point":2,"msg":"finish:0"}})", "j#4", "pick", true, 2, true, false, 0,
     textOf0, true},
    {R"({"error":0,"data":{"id":"j#4","point":0,"msg":"finish: -16 done"}})", "j#4", "", true, 0, true, false, 0,
     textOfMinus16, true},
    {R"({"error":0,"data":{"id":"j#4","point":0,"msg":"finish:abc"}})", "j#4", "", true, 0, true, false, 0, "", true},
    {R"({"error":0,"data":{"id":"j#4","point":0,"msg":"finish:99999999999"}})", "j#4", "", true, 0, true, false, 0, "",
     true},
    {R"({"error":0,"data":{"id":"j#4","point":1,"msg":"moving"}})", "j#4", "", true, 1, false, false, 0, "", false},
    {R"({"error":-1,"data":{"id":"l#1","point":0,"msg":"ik"}})", "l#1", "", true, 0, false, true, -33, "", true},
    {R"({"data":{"id":"l#1","point":0,"msg":"ik failed"}})", "l#1", "", true, 0, false, false, -32, "", true},
    {R"({"error":-257,"data":{"id":"l#1","point":0,"msg":"stopped"}})", "l#1", "", true, 0, false, true, 0, "", false},
    {R"({"error":-1,"data":{"id":"l#1","point":3,"msg":"finish"}})", "l#1", "", true, 3, true, true, 0, "", true},
    {R"({"error":-16,"data":{"id":"plain","point":0,"msg":"bad"}})", "plain", "", false, 0, false, false, -16, "",
     true},
    {R"({"error":-2147483648,"data":{"msg":"ik"}})", "", "", false, 0, false, false, -2147483647 - 1, "", true},
    {R"({"error":5})", "", "", false, 0, false, false, 5, "", true},
    {R"({"error":0,"data":{"id":5,"point":1,"msg":12}})", "5", "", false, 1, false, false, 0, "", false},
};

void PrintTo(const ReportRow& c, std::ostream* out) { *out << velmora_test::caseName(c.body); }

class MotionReports : public ::testing::TestWithParam<ReportRow> {};

TEST_P(MotionReports, Read) {
  const ReportRow& row = GetParam();
  LangGuard english(1);
  Json::Value message;
  // The body is wrapped under "n" with kLastErrorTopic as its key, the form a report must take to
  // be read as one.
  message["id"] = 1;
  message["n"][kLastErrorTopic] = parseJson(row.body);
  const MotionMessage m = interpretMotionMessage(message);
  ASSERT_EQ(m.kind, Kind::report) << row.body;
  const MotionReport& r = m.report;
  EXPECT_EQ(r.cmdID, row.id) << row.body;
  EXPECT_EQ(r.customInfo, row.custom) << row.body;
  EXPECT_EQ(r.hasHash, row.hasHash) << row.body;
  EXPECT_EQ(r.point, row.point) << row.body;
  EXPECT_EQ(r.finished, row.finished) << row.body;
  EXPECT_EQ(r.stop, row.stop) << row.body;
  EXPECT_EQ(r.error.value(), row.error) << row.body;
  // Error categories compare by identity, so the address check proves the code belongs to
  // apiErrorCategory rather than only matching in value.
  EXPECT_EQ(&r.error.category(), &apiErrorCategory()) << row.body;
  EXPECT_EQ(r.remark, row.remark) << row.body;
  EXPECT_EQ(r.notifies(), row.notifies) << row.body;
}

INSTANTIATE_TEST_SUITE_P(MotionReport, MotionReports, ::testing::ValuesIn(kReportRows),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.body); });

// Shapes a hostile or confused controller might send: none of them is a reply or a report,
// so none may touch the execution information.
struct WrongKind {
  const char* text;
};

// Each shape fails one condition: it is not an object, or it lacks "c" or "n", or one of those is
// not an object, or it uses another topic. Others have a body that is null or an array, an error
// that is not a whole number in int range, data that is not an object, an id that is an array, a
// point that is a string, or a message that is an object or array.
const WrongKind kWrongKinds[] = {
    R"([1,2])",
    R"("text")",
    R"({"id":"l#1"})",
    R"({"id":"l#1","x":1})",
    R"({"c":"wrong kind","id":"l#1"})",
    R"({"id":1,"n":"move.last_error_with_setting"})",
    R"({"id":1,"n":{"safety.event.collision":true}})",
    R"({"id":1,"n":{"move.last_error_with_setting":null}})",
    R"({"id":1,"n":{"move.last_error_with_setting":[1]}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":"bad"}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":1.5}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":1e12}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":0,"data":7}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":0,"data":{"id":[5],"msg":"finish"}}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":0,"data":{"id":"l#1","msg":{}}}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":0,"data":{"id":"l#1","point":"2"}}}})",
    R"({"id":1,"n":{"move.last_error_with_setting":{"error":0,"data":{"id":"l#1","msg":["finish"]}}}})",
};

void PrintTo(const WrongKind& c, std::ostream* out) { *out << velmora_test::caseName(c.text); }

class WrongKinds : public ::testing::TestWithParam<WrongKind> {};

TEST_P(WrongKinds, AreIgnored) {
  const char* text = GetParam().text;
  EXPECT_EQ(interpretMotionMessage(parseJson(text)).kind, Kind::ignored) << text;
}

INSTANTIATE_TEST_SUITE_P(MotionReport, WrongKinds, ::testing::ValuesIn(kWrongKinds),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.text); });

struct SplitRow {
  const char* id;
  const char* before;
  const char* after;
  const char* custom;
};

// The id is cut at its first '*', and the part after it may itself hold '*'. A trailing '*' gives
// empty custom info, and an id with no '*' leaves the custom info untouched.
const SplitRow kSplitRows[] = {{"j#1*pick", "j#1", "pick", "pick"},
                               {"j#1*a*b", "j#1", "a*b", "a*b"},
                               {"j#1*", "j#1", "", ""},
                               {"j#1", "j#1", "keep", "keep"}};

void PrintTo(const SplitRow& c, std::ostream* out) { *out << velmora_test::caseName(c.id); }

class CustomInfoSplit : public ::testing::TestWithParam<SplitRow> {};

TEST_P(CustomInfoSplit, SplitsAtTheFirstStar) {
  const SplitRow& row = GetParam();
  std::string id = row.id;
  // Preset so that the row without '*' shows the value is kept, not cleared.
  std::string custom = "keep";
  splitCustomInfo(id, custom);
  EXPECT_EQ(id, row.before) << row.id;
  EXPECT_EQ(custom, row.custom) << row.id;
}

INSTANTIATE_TEST_SUITE_P(MotionReport, CustomInfoSplit, ::testing::ValuesIn(kSplitRows),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.id); });

struct ResultText {
  const char* text;
  int code;
};

// Zero and null both read as 0, and whole negatives pass through, -16.0 included. A string, array,
// object, fraction, boolean, or 5e10 (beyond int range) all read as 257.
const ResultText kResultCodes[] = {{"0", 0},    {"-1", -1},  {"null", 0},  {"-16.0", -16}, {"\"0\"", 257},
                                   {"[]", 257}, {"{}", 257}, {"1.5", 257}, {"true", 257},  {"5e10", 257}};

void PrintTo(const ResultText& c, std::ostream* out) { *out << velmora_test::caseName(c.text); }

class ResultCodes : public ::testing::TestWithParam<ResultText> {};

TEST_P(ResultCodes, ReadFromTheReply) {
  const auto& [text, code] = GetParam();
  EXPECT_EQ(resultCode(parseJson(text)), code) << text;
}

INSTANTIATE_TEST_SUITE_P(MotionReport, ResultCodes, ::testing::ValuesIn(kResultCodes),
                         [](const auto& info) { return velmora_test::rowName(info.index, info.param.text); });

}  // namespace
