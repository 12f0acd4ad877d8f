// Choosing the active tool set by the names of a tool and a work object: the query, what is
// written back, and every way the query's answer is refused before anything is written.
#include <gmock/gmock.h>

#include <string>

#include "robot/robot_fixture.h"
#include "support/link_options.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

// A complete queried set: a load with mass, cog and inertia, and the end and ref frames each with
// trans and rot.
const char* kQueried = R"({"load": {"mass": 2, "cog": [0.1, 0.2, 0.3], "inertia": [1, 2, 3]},
    "end": {"trans": [0, 0, 0.1], "rot": [0, 0, 1]}, "ref": {"trans": [1, 1, 0], "rot": [0.5, 0, 0]}})";

void answerQuery(velmora_sim::CommandService& command, const std::string& reply) {
  command.script(Form::command, "sys.toolset.query", Behaviour::reply(parseJson(reply)).times(1));
}

TEST_F(RobotOpsTest, ToolsetByNamesWritesTheQueriedSetWithTheNames) {
  // The query's answer carries the set under data.
  answerQuery(command(), std::string(R"({"data": )") + kQueried + "}");
  std::error_code ec;
  const Toolset t = robot().setToolset("gripper", "table", ec);
  EXPECT_FALSE(ec);
  // The query names tool and work object; the write then sends the queried set back unchanged but
  // for each frame's name, and the returned set keeps the query's numbers as given, rot read as
  // rpy.
  EXPECT_THAT(last("sys.toolset.query").payload, JsonIs(R"({"tool": "gripper", "wobj": "table"})"));
  EXPECT_THAT(last("ix.coord.toolset").payload,
              JsonIs(R"({"load": {"mass": 2, "cog": [0.1, 0.2, 0.3], "inertia": [1, 2, 3]},
                         "end": {"trans": [0, 0, 0.1], "rot": [0, 0, 1], "name": "gripper"},
                         "ref": {"trans": [1, 1, 0], "rot": [0.5, 0, 0], "name": "table"}})"));
  EXPECT_EQ(last("ix.coord.toolset").form, Form::set);
  EXPECT_EQ(t.load.mass, 2);
  EXPECT_EQ(t.load.inertia, (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(t.end.rpy, (std::array<double, 3>{0, 0, 1}));
  EXPECT_EQ(t.ref.trans, (std::array<double, 3>{1, 1, 0}));

  // A failing write still returns what the query gave, with the write's code.
  answerQuery(command(), std::string(R"({"data": )") + kQueried + "}");
  // The query succeeds and only the write is refused, with -3.
  command().script(Form::set, "ix.coord.toolset", Behaviour::reply(-3).times(1));
  EXPECT_EQ(robot().setToolset("gripper", "table", ec).end.trans, (std::array<double, 3>{0, 0, 0.1}));
  EXPECT_EQ(ec.value(), -3);
}

TEST_F(RobotOpsTest, ToolsetQueryAnswersThatCannotBeUsedWriteNothing) {
  // A reply that is no object, even a bare code such as -1, is 257; an error member, even a null
  // one, is -50501 with data empty or null; any missing, short or mistyped part of the set is 257.
  const struct {
    const char* reply;
    int code;
  } cases[] = {
      {"-1", 257},
      {R"("x")", 257},
      {"null", 257},
      {R"({"result": {}})", 257},
      {R"({"data": {}, "error": "no such tool"})", -50501},
      {R"({"data": null, "error": null})", -50501},
      // Incomplete sets would install a wrong tool, load or reference.
      {R"({"data": null})", 257},
      {R"({"data": "x"})", 257},
      {R"({"data": {"load": {"mass": 1, "cog": [0, 0, 0], "inertia": [0, 0, 0]},
                    "end": {"trans": [0, 0, 0], "rot": [0, 0, 0]}}})",
       257},
      {R"({"data": {"load": {"cog": [0, 0, 0], "inertia": [0, 0, 0]},
                    "end": {"trans": [0, 0, 0], "rot": [0, 0, 0]}, "ref": {"trans": [0, 0, 0], "rot": [0, 0, 0]}}})",
       257},
      {R"({"data": {"load": {"mass": 1, "cog": [0, 0, 0], "inertia": [0, 0]},
                    "end": {"trans": [0, 0, 0], "rot": [0, 0, 0]}, "ref": {"trans": [0, 0, 0], "rot": [0, 0, 0]}}})",
       257},
      {R"({"data": {"load": {"mass": 1, "cog": [0, 0, 0], "inertia": [0, 0, 0]},
                    "end": {"trans": [0, 0, 0]}, "ref": {"trans": [0, 0, 0], "rot": [0, 0, 0]}}})",
       257},
      {R"({"data": {"load": {"mass": 1, "cog": [0, 0, 0], "inertia": [0, 0, 0]},
                    "end": {"trans": [0, 0, 0], "rot": [0, 0, 0]}, "ref": [1, 2]}})",
       257},
      {R"({"data": {"load": {"mass": "1", "cog": [0, 0, 0], "inertia": [0, 0, 0]},
                    "end": {"trans": [0, 0, 0], "rot": [0, 0, 0]}, "ref": {"trans": [0, 0, 0], "rot": [0, 0, 0]}}})",
       257},
  };
  LogCapture global;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Scripted afresh each pass, since each script answers once.
    answerQuery(command(), c.reply);
    std::error_code ec;
    const Toolset t = robot().setToolset("t", "w", ec);
    EXPECT_EQ(ec.value(), c.code);
    // Every refused answer returns an all-zero set.
    EXPECT_EQ(t.load.mass, 0);
    EXPECT_EQ(t.end.trans, (std::array<double, 3>{}));
  }
  // Across all cases nothing was written to the toolset.
  EXPECT_EQ(command().log().count("ix.coord.toolset"), 0u);
  // Each failure is logged globally with the robot's uid and the code.
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | setToolset end, setToolset query failed (257)"));
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | setToolset end, setToolset query failed (-50501)"));
}

TEST_F(RobotOpsTest, ToolsetQueryThatFailsKeepsTheLinkCode) {
  // Silent replies end once the wait set here runs out.
  useRequestWait(kSilentRequestWait);
  LogCapture global;
  command().script(Form::command, "sys.toolset.query", Behaviour::silent().times(1));
  std::error_code ec;
  EXPECT_EQ(robot().setToolset("t", "w", ec).load.mass, 0);
  // A query that gets no answer keeps the link's own code, 263, rather than 257.
  EXPECT_EQ(ec.value(), 263);
  EXPECT_EQ(command().log().count("ix.coord.toolset"), 0u);
  EXPECT_TRUE(global.contains("setToolset end, setToolset query failed (263)"));
  answerQuery(command(), std::string(R"({"data": )") + kQueried + "}");
  // A later good query goes through and logs the names it set with code 0.
  robot().setToolset("t", "w", ec);
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | setToolset end, Set toolset to t, w, (0)"));
}

}  // namespace
}  // namespace velmora
