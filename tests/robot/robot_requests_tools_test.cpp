// Work tools and work objects: the records written for each scope, the names that make an
// entry global, and how the controller's lists and replies are read.

#include <velmora/types.h>

#include <climits>
#include <cmath>
#include <limits>
#include <ostream>

#include "robot/tool_operations.h"
#include "robot_requests_fixture.h"
#include "support/link_options.h"

using velmora::Frame;
using velmora::Load;
using velmora::WorkToolInfo;
using velmora::internal::parseWorkToolName;
using velmora_sim::Behaviour;
using namespace std::chrono_literals;

namespace {

// π/2, a quarter turn; the records show it as 90 degrees.
constexpr double kHalfPi = 1.57079632679489661923;

// Roll and yaw of a quarter turn each: the quaternion of qZ * qX is (0.5, 0.5, 0.5, 0.5), while
// the other order would give (0.5, 0.5, -0.5, 0.5).
WorkToolInfo sampleTool(const std::string& name, bool held) {
  // Lengths go out scaled by 1000: position 0.1 becomes x 100.0, and cog 0.01 becomes 10.0.
  // Inertia 0.001 goes out as moment 1000.0, while mass 1.5 is sent unchanged.
  WorkToolInfo info(name, held, Frame({0.1, 0.2, 0.3}, {kHalfPi, 0.0, kHalfPi}),
                    Load(1.5, {0.01, 0.02, 0.03}, {0.001, 0.002, 0.003}));
  // The alias goes out as the record's description.
  info.alias = "gripper";
  return info;
}

// Expected project tool record: a project entry has id 0, robhold follows the held flag, the load
// pose holds the scaled cog with no rotation, and the envelope is all zeros.
constexpr const char* kToolRecord = R"({
  "id": 0, "name": "tool1", "identified": true, "calibrated": true, "description": "gripper",
  "frame": {"pos": {"x": 100.0, "y": 200.0, "z": 300.0},
            "ori": {"euler": {"a": 90.0, "b": 0.0, "c": 90.0},
                    "quaternion": {"q1": 0.5, "q2": 0.5, "q3": 0.5, "q4": 0.5}}},
  "method": 3, "pers": false, "robhold": true,
  "load": {"mass": 1.5, "moment": [1000.0, 2000.0, 3000.0],
           "pose": {"pos": {"x": 10.0, "y": 20.0, "z": 30.0},
                    "ori": {"euler": {"a": 0, "b": 0, "c": 0},
                            "quaternion": {"q1": 1, "q2": 0, "q3": 0, "q4": 0}}}},
  "envelope": {"shape": 0, "box_envelope": [0, 0, 0], "sphere_envelope": 0}})";

// Expected global work object record. In place of the tool's envelope it has mechanic, movable,
// related_frame and uf_id, and its load pose position is zero even though sampleTool sets a cog.
constexpr const char* kGlobalWobjRecord = R"({
  "id": 0, "name": "g_wobj_0", "identified": true, "calibrated": true, "description": "gripper",
  "frame": {"pos": {"x": 100.0, "y": 200.0, "z": 300.0},
            "ori": {"euler": {"a": 90.0, "b": 0.0, "c": 90.0},
                    "quaternion": {"q1": 0.5, "q2": 0.5, "q3": 0.5, "q4": 0.5}}},
  "method": 3, "pers": false, "robhold": false,
  "load": {"mass": 1.5, "moment": [1000.0, 2000.0, 3000.0],
           "pose": {"pos": {"x": 0, "y": 0, "z": 0},
                    "ori": {"euler": {"a": 0, "b": 0, "c": 0},
                            "quaternion": {"q1": 1, "q2": 0, "q3": 0, "q4": 0}}}},
  "mechanic": "robot", "movable": true, "related_frame": "g_user_0", "uf_id": -100})";

TEST_F(RobotRequestsTest, ToolRecordGolden) {
  std::error_code ec;
  robot().setWorkToolInfo(sampleTool("tool1", true), "tool", ec);
  EXPECT_FALSE(ec) << ec.value();
  // A project add reads the tool list first, and that read carries a null payload.
  EXPECT_THAT(sent("project.tools"), JsonIs("null"));
  const Json::Value body = sent("project.tool");
  EXPECT_THAT(body["operator"], JsonIs(R"("add")"));
  ASSERT_EQ(body["tools"].size(), 1u);
  // JsonNear allows last-bit differences from the degree and quaternion arithmetic, but id and
  // method must still be integers, not reals.
  EXPECT_THAT(body["tools"][0], JsonNear(kToolRecord, 1e-12));
  // The add body holds only operator and tools, nothing else.
  EXPECT_EQ(body.size(), 2u);
}

TEST_F(RobotRequestsTest, WorkObjectRecordGolden) {
  std::error_code ec;
  robot().setWorkToolInfo(sampleTool("g_wobj_0", false), "wobj", ec);
  EXPECT_FALSE(ec) << ec.value();
  // A global name sends the record itself to global.wobjs.set.one. No project list is read and
  // nothing goes to project.wobjs.
  EXPECT_THAT(sent("global.wobjs.set.one"), JsonNear(kGlobalWobjRecord, 1e-12));
  EXPECT_EQ(count("project.wobjs"), 0u);
  // The simulator stored the record in global slot 0, the id parsed from g_wobj_0.
  EXPECT_FALSE(config().globalRecord("wobj", 0).isNull());

  // A project work object relates to the project's user frame.
  robot().setWorkToolInfo(sampleTool("wobj1", false), "wobj", ec);
  EXPECT_FALSE(ec) << ec.value();
  // A project work object relates to userframe0, while the global one above names g_user_0.
  EXPECT_THAT(sent("project.wobj")["wobjs"][0]["related_frame"], JsonIs(R"("userframe0")"));
}

// The scope a work tool name stands for: "g_<kind>_<id>" with an id of 0 to 15 written as
// plain digits is a global entry; any other name is one of the project's.
struct GlobalNameCase {
  const char* what;
  const char* name;
  const char* kind;
  // Expected id even when the name is not global. The parse still reports the number it read, such
  // as 3 for g_tool_3a and -2 for g_tool_-2, and 0 when no int could be read.
  int id;
  bool global;
};

// A name is global only with the kind's exact lower-case prefix followed by plain digits from 0 to
// 15, leading zeros allowed. Signs, spaces, tabs, trailing text and values past 15 make it a
// project name, and a number past int range reads as id 0.
const GlobalNameCase kGlobalNames[] = {
    {"g_tool_3", "g_tool_3", "tool", 3, true},
    {"g_tool_0", "g_tool_0", "tool", 0, true},
    {"g_tool_15 the last", "g_tool_15", "tool", 15, true},
    {"g_tool_03 with a leading zero", "g_tool_03", "tool", 3, true},
    {"g_wobj_7", "g_wobj_7", "wobj", 7, true},
    {"g_tool_16 beyond the last", "g_tool_16", "tool", 16, false},
    {"letter after the number", "g_tool_3a", "tool", 3, false},
    {"letter for the number", "g_tool_x", "tool", 0, false},
    {"project name", "tool1", "tool", 0, false},
    {"space before the number", "g_tool_ 3", "tool", 3, false},
    {"tab before the number", "g_tool_\t7", "tool", 7, false},
    {"plus sign", "g_tool_+3", "tool", 3, false},
    {"minus zero", "g_tool_-0", "tool", 0, false},
    {"negative", "g_tool_-2", "tool", -2, false},
    {"nothing after the prefix", "g_tool_", "tool", 0, false},
    {"space after the number", "g_tool_3 ", "tool", 3, false},
    {"work object name as a tool", "g_wobj_3", "tool", 0, false},
    {"capital G", "G_tool_3", "tool", 0, false},
    {"letter before the prefix", "xg_tool_3", "tool", 0, false},
    {"prefix without its underscore", "g_tool", "tool", 0, false},
    {"largest int", "g_tool_2147483647", "tool", INT_MAX, false},
    {"smallest int", "g_tool_-2147483648", "tool", INT_MIN, false},
    {"beyond int", "g_tool_2147483648", "tool", 0, false},
    {"beyond 64 bits", "g_tool_99999999999999999999", "tool", 0, false},
};

void PrintTo(const GlobalNameCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class GlobalNameTable : public ::testing::TestWithParam<GlobalNameCase> {};

TEST_P(GlobalNameTable, ScopeAndId) {
  const GlobalNameCase& c = GetParam();
  const auto scope = parseWorkToolName(c.name, c.kind);
  EXPECT_EQ(scope.id, c.id);
  EXPECT_EQ(scope.global, c.global);
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, GlobalNameTable, ::testing::ValuesIn(kGlobalNames),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

TEST_F(RobotRequestsTest, GlobalNamesOnTheWire) {
  // The key follows the scope and the record carries the id.
  std::error_code ec;
  std::size_t project = 0;
  std::size_t global = 0;
  // Of these names only g_tool_3 is global. g_tool_16, g_tool_ 3 and g_tool_x go to the project
  // key, yet each record still carries its parsed id: 16, 3 and 0.
  for (const char* name : {"g_tool_3", "g_tool_16", "g_tool_ 3", "g_tool_x"}) {
    const auto scope = parseWorkToolName(name, "tool");
    robot().setWorkToolInfo(sampleTool(name, true), "tool", ec);
    EXPECT_FALSE(ec) << name << ": " << ec.value();
    const Json::Value record =
        scope.global ? sent("global.tools.set.one", ++global) : sent("project.tool", ++project)["tools"][0];
    EXPECT_EQ(record["name"].asString(), name);
    EXPECT_THAT(record["id"], JsonIs(std::to_string(scope.id)));
  }
  EXPECT_EQ(global, 1u);
}

// A failed read of the list comes before any write: the write is never sent.
struct ListReadFailure {
  const char* what;
  Behaviour step;
  int code;
};

// A silent list read times out with 263 and a wrong form member gives 257. Controller refusals
// pass through unchanged, -1 included, unlike a refused write.
const ListReadFailure kListReadFailures[] = {
    {"no reply", Behaviour::silent().times(1), 263},
    {"form member of another kind", Behaviour::wrongKind().times(1), 257},
    {"refused", Behaviour::reply(-5).times(1), -5},
    {"refused with -1", Behaviour::reply(-1).times(1), -1},
};

void PrintTo(const ListReadFailure& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

using ListReadFailureSendsNoWrite = RobotRequestsRowTest<ListReadFailure>;

TEST_P(ListReadFailureSendsNoWrite, GivesTheReadsCode) {
  const ListReadFailure& c = GetParam();
  std::error_code added;
  // tool1 is added first, so project.tool has already gone out once. The count below shows the
  // second write never followed its failed list read.
  robot().setWorkToolInfo(sampleTool("tool1", true), "tool", added);
  ASSERT_FALSE(added) << added.value();

  // Reconnects so the silent row times out after kSilentRequestWait instead of the usual wait.
  useRequestWait(kSilentRequestWait);
  command().script(velmora_sim::Form::get, "project.tools", c.step);
  std::error_code ec;
  robot().setWorkToolInfo(sampleTool("tool1", true), "tool", ec);
  EXPECT_EQ(ec.value(), c.code);
  EXPECT_EQ(count("project.tool"), 1u);
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, ListReadFailureSendsNoWrite, ::testing::ValuesIn(kListReadFailures),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

TEST_F(RobotRequestsTest, ListReadDroppedSendsNoWrite) {
  // A dropped list read gives 256, unlike the silent row's 263, and nothing at all is written.
  command().script(velmora_sim::Form::get, "project.tools", Behaviour::drop().times(1));
  std::error_code ec;
  robot().setWorkToolInfo(sampleTool("tool1", true), "tool", ec);
  EXPECT_EQ(ec.value(), 256);
  EXPECT_EQ(count("project.tool"), 0u);
}

TEST_F(RobotRequestsTest, AddThenEditRoundTrip) {
  std::error_code ec;
  WorkToolInfo info = sampleTool("tool1", true);
  robot().setWorkToolInfo(info, "tool", ec);
  ASSERT_FALSE(ec) << ec.value();

  // The simulator's project already holds tool0, so the new entry is listed second.
  auto tools = robot().workToolsInfo("tool", ec);
  ASSERT_FALSE(ec) << ec.value();
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].name, "tool0");
  const WorkToolInfo& back = tools[1];
  EXPECT_EQ(back.name, "tool1");
  // The alias does not come back from the list read, even though it went out as the description.
  EXPECT_TRUE(back.alias.empty());
  EXPECT_TRUE(back.robotHeld);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(back.pos.trans[i], info.pos.trans[i], 1e-12);
    EXPECT_NEAR(back.pos.rpy[i], info.pos.rpy[i], 1e-12);
    EXPECT_NEAR(back.load.cog[i], info.load.cog[i], 1e-12);
    EXPECT_NEAR(back.load.inertia[i], info.load.inertia[i], 1e-12);
  }
  EXPECT_DOUBLE_EQ(back.load.mass, 1.5);

  // The name is in the project now: the same write edits it in place.
  info.load.mass = 2.5;
  // Same name again: the list read now finds tool1, so the write becomes an edit that carries
  // old_name.
  robot().setWorkToolInfo(info, "tool", ec);
  ASSERT_FALSE(ec) << ec.value();
  const Json::Value edit = sent("project.tool", 2);
  EXPECT_THAT(edit["operator"], JsonIs(R"("edit")"));
  EXPECT_THAT(edit["tools"][0]["old_name"], JsonIs(R"("tool1")"));
  // The simulator applied the edit to its stored entry, so the new mass is what a later read would
  // see.
  EXPECT_THAT(config().projectEntry("tool", "tool1")["load"]["mass"], JsonIs("2.5"));
}

struct WriteReply {
  const char* what;
  Json::Value reply;
  int code;
};

// Integer replies pass through except -1, which becomes -50501 (the register read gives -17001). A
// whole real such as 3.0 gives 3, while text or a fraction gives 257.
const WriteReply kWriteReplies[] = {
    {"refused with minus one", -1, -50501},
    {"refused", -7, -7},
    {"zero", 0, 0},
    {"whole real", 3.0, 3},
    {"text", "refused", 257},
    {"a fraction", 2.5, 257},
};

void PrintTo(const WriteReply& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

using WriteReplyCodes = RobotRequestsRowTest<WriteReply>;

TEST_P(WriteReplyCodes, OfProjectAndGlobalWrites) {
  const WriteReply& c = GetParam();
  // The same reply is scripted on both the project and the global write key, so both paths must
  // turn it into the same code.
  for (const char* name : {"tool1", "g_tool_1"}) {
    // Only these two names need telling apart, so the first letter is enough.
    const bool global = name[0] == 'g';
    command().script(velmora_sim::Form::command, global ? "global.tools.set.one" : "project.tool",
                     Behaviour::reply(c.reply).times(1));
    std::error_code ec;
    robot().setWorkToolInfo(sampleTool(name, true), "tool", ec);
    EXPECT_EQ(ec.value(), c.code) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, WriteReplyCodes, ::testing::ValuesIn(kWriteReplies),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

TEST_F(RobotRequestsTest, NonFiniteRecordSendsNothing) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double inf = std::numeric_limits<double>::infinity();
  // One non-finite value per field: position, rotation, mass, cog and inertia. Odd fields use a
  // global name, so both paths are checked.
  for (int field = 0; field < 5; ++field) {
    WorkToolInfo info = sampleTool(field % 2 ? "g_tool_2" : "tool1", true);
    switch (field) {
      case 0:
        info.pos.trans[1] = nan;
        break;
      case 1:
        info.pos.rpy[2] = -inf;
        break;
      case 2:
        info.load.mass = inf;
        break;
      case 3:
        info.load.cog[0] = nan;
        break;
      default:
        info.load.inertia[2] = nan;
        break;
    }
    std::error_code ec;
    robot().setWorkToolInfo(info, "tool", ec);
    EXPECT_EQ(ec.value(), 259) << "field " << field;
  }
  // The log is empty, so the record is checked before any request, even the list read.
  EXPECT_EQ(command().log().size(), 0u);
}

TEST_F(RobotRequestsTest, ListReadingRules) {
  // Names come back in ascending order; a list that is not three numbers reads as zeros, and
  // the rotation is read only after the translation.
  command().script(velmora_sim::Form::get, "project.wobj.info",
                   Behaviour::reply(parseJson(R"({
      "wobj": {"b": {"load": {"mass": 2, "cog": [1, 2], "inertia": [4, 5, 6, 7]},
                     "coord": {"rot": [1, 1, 1]}, "held": 1},
               "a": {"load": {"mass": 0.5, "cog": [1, 2, 3]},
                     "coord": {"trans": [7, 8, 9], "rot": [0.1, 0.2, 0.3]}, "held": false},
               "c": null}})"))
                       .times(1));
  std::error_code ec;
  // Entries come back sorted by name. b's two-number cog and its rot without trans read as zeros,
  // its four-number inertia keeps the first three, held 1 reads as true, and the null entry c
  // still gives a named entry.
  const auto wobjs = robot().workToolsInfo("wobj", ec);
  ASSERT_FALSE(ec) << ec.value();
  ASSERT_EQ(wobjs.size(), 3u);
  EXPECT_EQ(wobjs[0].name, "a");
  EXPECT_EQ(wobjs[0].pos.trans, (std::array<double, 3>{7, 8, 9}));
  EXPECT_EQ(wobjs[0].pos.rpy, (std::array<double, 3>{0.1, 0.2, 0.3}));
  EXPECT_EQ(wobjs[0].load.cog, (std::array<double, 3>{1, 2, 3}));
  EXPECT_FALSE(wobjs[0].robotHeld);
  EXPECT_EQ(wobjs[1].name, "b");
  EXPECT_EQ(wobjs[1].load.cog, (std::array<double, 3>{}));
  EXPECT_EQ(wobjs[1].load.inertia, (std::array<double, 3>{4, 5, 6}));
  EXPECT_EQ(wobjs[1].pos.rpy, (std::array<double, 3>{}));
  EXPECT_TRUE(wobjs[1].robotHeld);
  EXPECT_EQ(wobjs[2].name, "c");
  // The list read sends no payload.
  EXPECT_EQ(sent("project.wobj.info"), Json::Value());
}

struct ListReply {
  const char* what;
  const char* reply;
  int code;
  std::size_t entries;
};

// A number is the controller's code with no entries, whole reals included. A missing or null list
// for the kind is an empty success. A value of the wrong kind anywhere, even in the second entry,
// fails the whole read with 257 and returns no entries.
const ListReply kListReplies[] = {
    {"refused", "-3", -3, 0},
    {"refused as a real", "-3.0", -3, 0},
    {"zero", "0", 0, 0},
    {"empty object", "{}", 0, 0},
    {"list of another kind", R"({"wobj": {}})", 0, 0},
    {"one empty entry", R"({"tool": {"t": {}}})", 0, 1},
    {"null list", R"({"tool": null})", 0, 0},
    {"list as an array", R"({"tool": [1, 2]})", 257, 0},
    {"list as text", R"({"tool": "t"})", 257, 0},
    {"entry as a number", R"({"tool": {"t": 5}})", 257, 0},
    {"held as text", R"({"tool": {"t": {"held": "x"}}})", 257, 0},
    {"mass as text", R"({"tool": {"t": {"load": {"mass": "1"}}}})", 257, 0},
    {"load as an array", R"({"tool": {"t": {"load": [1]}}})", 257, 0},
    {"translation holding text", R"({"tool": {"t": {"coord": {"trans": [1, "2", 3]}}}})", 257, 0},
    {"rotation holding an object", R"({"tool": {"t": {"coord": {"trans": [1, 2, 3], "rot": [{}, 0, 0]}}}})", 257, 0},
    {"second entry's cog holding an array", R"({"tool": {"t": {}, "u": {"load": {"cog": [0, [], 0]}}}})", 257, 0},
};

void PrintTo(const ListReply& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

using ListReplyShapes = RobotRequestsRowTest<ListReply>;

TEST_P(ListReplyShapes, GiveTheirCodeAndEntries) {
  const ListReply& c = GetParam();
  // project.tool.info is the list read behind workToolsInfo("tool"), scripted for this single
  // request.
  command().script(velmora_sim::Form::get, "project.tool.info", Behaviour::reply(parseJson(c.reply)).times(1));
  std::error_code ec;
  const auto tools = robot().workToolsInfo("tool", ec);
  EXPECT_EQ(ec.value(), c.code);
  EXPECT_EQ(tools.size(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, ListReplyShapes, ::testing::ValuesIn(kListReplies),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

}  // namespace
