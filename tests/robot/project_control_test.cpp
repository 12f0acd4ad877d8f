// RL project control, running options, the project list and project removal, as the
// simulated controller received them.
#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "robot/project_fixture.h"
#include "robot/robot_log_text.h"
#include "support/link_options.h"
#include "support/log_capture.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;
using velmora_sim::Behaviour;
using velmora_sim::Form;

// One row per RL project control command: the robot call, the key it sends and the payload
// expected with it.
struct ControlCase {
  const char* name;
  std::function<void(OstraMaxRobot&, std::error_code&)> call;
  const char* key;
  const char* payload;
};

const ControlCase kControls[] = {
    {"load",
     [](auto& r, auto& ec) {
       // The tasks are given as T2, T1, while the simulator holds T1, T2. The payload check
       // therefore shows the given order is kept, not re-sorted.
       r.loadProject("P", {"T2", "T1"}, ec);
     },
     "project.load", R"({"name": "P", "tasks": ["T2", "T1"]})"},
    {"run", [](auto& r, auto& ec) { r.runProject(ec); }, "project.start", "null"},
    {"pause", [](auto& r, auto& ec) { r.pauseProject(ec); }, "project.stop", "null"},
    {"program pointer", [](auto& r, auto& ec) { r.ppToMain(ec); }, "project.pp.main", "null"},
};

// Until RL-task mode has been entered, every control command refuses with 262 and sends nothing.
// Once it has been entered, each command sends its key, and a scripted -3 reply reaches ec.
TEST_F(ProjectTest, ControlNeedsRlTaskModeOnceThenSendsItsKeyInAnyMode) {
  sim().projects().addProject("P", {"T1", "T2"});
  std::error_code ec;
  robot().loadProject("P", {}, ec);
  EXPECT_EQ(ec.value(), 262) << "the mode check comes before the empty-list check";
  for (const auto& c : kControls) {
    c.call(robot(), ec);
    EXPECT_EQ(ec.value(), 262) << c.name;
  }
  EXPECT_EQ(command().log().size(), 0u);

  // RL-task mode is entered and then left for real-time mode, so the commands that follow run
  // outside RL-task mode. They still go out, because having reached that mode once is enough.
  enterMode(MotionControlMode::NrtRLTask);
  enterMode(MotionControlMode::RtCommand);
  for (const auto& c : kControls) {
    SCOPED_TRACE(c.name);
    command().log().clear();
    c.call(robot(), ec);
    EXPECT_FALSE(ec) << ec.value();
    ASSERT_EQ(command().log().size(), 1u);
    EXPECT_EQ(last(c.key).form, Form::command);
    EXPECT_THAT(last(c.key).payload, JsonIs(c.payload));
    command().script(Form::command, c.key, Behaviour::reply(-3).times(1));
    c.call(robot(), ec);
    EXPECT_EQ(ec.value(), -3);
  }
  // After the run and pause rows, project P stays loaded but is not running.
  EXPECT_EQ(sim().projects().loadedProject(), "P");
  EXPECT_FALSE(sim().projects().running());

  command().log().clear();
  // With the mode check passed, an empty project name or an empty task list each refuse with 259,
  // and neither reaches the controller.
  robot().loadProject("", {"T1"}, ec);
  EXPECT_EQ(ec.value(), 259);
  robot().loadProject("P", {}, ec);
  EXPECT_EQ(ec.value(), 259);
  EXPECT_EQ(command().log().size(), 0u);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A project running rate and the code setProjectRunningOpt must give for it.
struct RunningOption {
  double rate;
  int expected;
};

// Rates from 0.01 to 1.0 inclusive are accepted. 0.009 and 1.01, just outside, fail with 258, as
// do a negative, NaN and both infinities.
const RunningOption kRunningOptions[] = {{0.01, 0}, {1.0, 0},    {0.5, 0},    {0.009, 258}, {1.01, 258},
                                         {-1, 258}, {kNaN, 258}, {kInf, 258}, {-kInf, 258}};

using RunningOptionTest = RowTest<RunningOption, ProjectTest>;

TEST_P(RunningOptionTest, RunningOptionsOutsideTheRangeOrNotANumberSendNothing) {
  const RunningOption& c = GetParam();
  command().log().clear();
  std::error_code ec;
  robot().setProjectRunningOpt(c.rate, true, ec);
  EXPECT_EQ(ec.value(), c.expected);
  // A refused rate sends nothing; an accepted one sends exactly one set request.
  ASSERT_EQ(command().log().size(), c.expected ? 0u : 1u);
  if (c.expected) return;
  EXPECT_EQ(last("project.run_param").form, Form::set);
  EXPECT_THAT(last("project.run_param").payload,
              JsonIs(R"({"override": )" + std::to_string(c.rate) + R"(, "loop_mode": true})"));
  EXPECT_EQ(sim().projects().rate(), c.rate);
}

// Rows are named by rowName from their index and the rate as text.
INSTANTIATE_TEST_SUITE_P(Each, RunningOptionTest, ::testing::ValuesIn(kRunningOptions),
                         [](const auto& info) { return rowName(info.index, std::to_string(info.param.rate)); });

// projectsInfo sorts projects by name and sorts each task list, so B's main, aux comes back as
// aux, main.
TEST_F(ProjectTest, ProjectListKeepsReadableNamedProjectsOnly) {
  sim().projects().addProject("B", {"main", "aux"});
  sim().projects().addProject("A", {});
  std::error_code ec;
  auto projects = robot().projectsInfo(ec);
  EXPECT_FALSE(ec);
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0].name, "A");
  EXPECT_TRUE(projects[0].taskList.empty());
  EXPECT_THAT(projects[1].taskList, ::testing::ElementsAre("aux", "main"));

  // From an irregular list, only objects with a non-empty string name are kept. An empty name, an
  // object name, a missing name and non-object entries are all dropped. C survives although its
  // tasks member is a string, which yields no tasks; D keeps only its string tasks t1 and t2.
  const Json::Value odd = parseJson(R"([{"name": ""}, 7, "x", {"name": {}}, {"name": "C", "tasks": "t"},
      {"name": "D", "tasks": ["t1", {}, [], "t2"]}, {"tasks": ["t"]}])");
  ASSERT_TRUE(odd.isArray());
  command().script(Form::get, "project.list", Behaviour::reply(odd).times(1));
  projects = robot().projectsInfo(ec);
  EXPECT_FALSE(ec);
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0].name, "C");
  EXPECT_TRUE(projects[0].taskList.empty());
  EXPECT_THAT(projects[1].taskList, ::testing::ElementsAre("t1", "t2"));

  // A reply that is not an array at all gives 257 and an empty list. A controller that stays
  // silent gives 263 once the shortened request wait runs out.
  for (Json::Value reply : {Json::Value(0), Json::Value("x"), Json::Value(Json::objectValue)}) {
    command().script(Form::get, "project.list", Behaviour::reply(reply).times(1));
    EXPECT_TRUE(robot().projectsInfo(ec).empty());
    EXPECT_EQ(ec.value(), 257);
  }
  useRequestWait(kSilentRequestWait);
  command().script(Form::get, "project.list", Behaviour::silent().times(1));
  EXPECT_TRUE(robot().projectsInfo(ec).empty());
  EXPECT_EQ(ec.value(), 263);
}

// A project name for removal must be a single path component. A slash, a backslash, ".", ".." or
// an empty name each refuse with 259 before any request is made.
TEST_F(ProjectTest, RemovalRefusesNamesThatAreNotOneComponentAndMapsNotFound) {
  sim().projects().addProject("P", {"T"});
  sim().projects().addProject("Q", {"T"});
  std::error_code ec;
  for (const char* name : {"../x", "a/b", "a\\b", ".", "..", ""}) {
    robot().removeProject(name, ec);
    EXPECT_EQ(ec.value(), 259) << name;
  }
  EXPECT_EQ(command().log().size(), 0u);

  robot().removeProject("P", ec);
  EXPECT_FALSE(ec);
  // remove_all is false unless the third argument is true.
  EXPECT_THAT(last("ix.sdk.remove_project").payload, JsonIs(R"({"name": "P", "remove_all": false})"));
  robot().removeProject("P", ec);
  // The simulator answers -1 for a project already removed, and removeProject turns that into
  // -60005, as the scripted replies below also show.
  EXPECT_EQ(ec.value(), -60005) << "the controller's -1";
  EXPECT_THAT(sim().projects().projects(), ::testing::ElementsAre("Q"));
  // With remove_all true, the empty name passes and every project is removed.
  robot().removeProject("", ec, true);
  EXPECT_FALSE(ec);
  EXPECT_TRUE(sim().projects().projects().empty());

  // An error of -1 maps to -60005 and any other error passes through. A reply with data but no
  // error counts as success, and a bare string gives 257.
  const struct {
    const char* reply;
    int expected;
  } replies[] = {{R"({"error": -1, "data": "no such project"})", -60005},
                 {R"({"error": -5})", -5},
                 {R"({"data": {"msg": "x"}})", 0},
                 {R"("text")", 257}};
  for (const auto& r : replies) {
    command().script(Form::command, "ix.sdk.remove_project", Behaviour::reply(parseJson(r.reply)).times(1));
    robot().removeProject("Q", ec);
    EXPECT_EQ(ec.value(), r.expected) << r.reply;
  }
}

// Lists of names print as the names themselves: "[T2, T1]", not quoted texts.
TEST_F(ProjectTest, ListsOfNamesPrintUnquotedInLogLines) {
  // The global log is captured here, while the robot's own log is read through robotLogText after
  // the disconnect.
  LogCapture global;
  sim().projects().addProject("P", {"T1", "T2"});
  enterMode(MotionControlMode::NrtRLTask);
  std::error_code ec;
  robot().loadProject("P", {"T2", "T1"}, ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(last("project.load").payload, JsonIs(R"({"name": "P", "tasks": ["T2", "T1"]})"));
  // A list not under project/ is refused with 259 and logged as an invalid list. A task path
  // together with a .txt file gives -281. A single task path succeeds.
  const struct {
    std::vector<std::string> list;
    int code;
    const char* line;
  } removals[] = {
      {{"x/P"}, 259, "removeFiles [x/P] : invalid list"},
      {{"project/P/T1", "project/P/T2/a.txt"}, -281, "removeFiles [project/P/T1, project/P/T2/a.txt] file type wrong"},
      {{"project/P/T1"}, 0, "removeFiles [project/P/T1] (0)"},
  };
  for (const auto& r : removals) {
    command().log().clear();
    robot().removeFiles(r.list, ec);
    EXPECT_EQ(ec.value(), r.code) << r.line;
    // Only the accepted list reaches the controller.
    EXPECT_EQ(command().log().size(), r.code == 0 ? 1u : 0u) << r.line;
  }
  robot().disconnectFromRobot(ec);  // flushes the robot log
  // The task list appears in brackets, with no quotes around the names.
  EXPECT_TRUE(global.contains("uid: VELSIM00-0001 | loadProject end, name: P, tasks: [T2, T1] (0)")) << global.text();
  const std::string robotLog = robotLogText();
  for (const auto& r : removals) EXPECT_THAT(robotLog, ::testing::HasSubstr(r.line));
  // Any quoted task name would leave a quote just before its T in the log.
  EXPECT_THAT(robotLog, ::testing::Not(::testing::HasSubstr("\"T")));
}

}  // namespace
}  // namespace velmora
