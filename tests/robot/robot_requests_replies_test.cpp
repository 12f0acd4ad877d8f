// Every key of the robot's shared requests answered with a value of each kind the reader does
// not expect: nothing throws, and each shape gives the code named for it.

#include <array>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "robot_requests_fixture.h"

using Impl = velmora::BaseRobot::Impl;
using velmora_sim::Behaviour;
using velmora_sim::Form;

namespace {

// kShapes is the count of the shapes before it and sizes each KeyCase's codes array, so a new
// shape must go in ahead of it.
enum Shape { kText, kArray, kObject, kNull, kWrongForm, kShapes };

// Each shape answers a single request. kWrongForm is not a bad value: its reply has a form member
// that is not an object.
Behaviour answer(Shape shape) {
  switch (shape) {
    case kText:
      return Behaviour::reply("x").times(1);
    case kArray:
      return Behaviour::reply(parseJson(R"([1, "a", null])")).times(1);
    case kObject:
      return Behaviour::reply(parseJson(R"({"q": {"w": []}})")).times(1);
    case kNull:
      return Behaviour::reply(Json::Value()).times(1);
    default:
      return Behaviour::wrongKind().times(1);
  }
}

// Writes an entry with only a name and the held flag, the frame and load value-initialised, and
// returns the code left in ec.
int writeEntry(Impl& robot, const std::string& name, const std::string& kind) {
  std::error_code ec;
  robot.setWorkToolInfo(velmora::WorkToolInfo(name, true, {}, {}), kind, ec);
  return ec.value();
}

// Used only to name test rows, so every form other than get and set reads as command.
const char* formName(Form form) {
  switch (form) {
    case Form::get:
      return "get";
    case Form::set:
      return "set";
    default:
      return "command";
  }
}

// One request key answered with each shape in turn; `call` is given the shape's number, so a
// write can name an entry the controller has not seen.
struct KeyCase {
  Form form;
  std::string key;
  // Sends the request under test on the robot and returns its code. The int is the shape index,
  // which writes use to pick a fresh name.
  std::function<int(Impl&, int)> call;
  std::array<int, kShapes> codes;  // text, array, object, null, form member not an object
};

// Joins form and key in the row's name, so that the get and the set of rail_param stay apart.
void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << velmora_test::caseName(std::string(formName(c.form)) + " " + c.key);
}

std::vector<KeyCase> hostileKeys() {
  std::vector<KeyCase> cases;
  // Each work tool key is built for both tool and wobj, giving four rows per kind.
  for (const std::string kind : {"tool", "wobj"}) {
    // The list read accepts an object and a null as empty lists with code 0, and on any shape the
    // returned list must stay empty.
    cases.push_back({Form::get,
                     "project." + kind + ".info",
                     [kind](Impl& robot, int) {
                       std::error_code ec;
                       const auto list = robot.workToolsInfo(kind, ec);
                       EXPECT_TRUE(list.empty());
                       return ec.value();
                     },
                     {257, 257, 0, 0, 257}});
    // project.<kind>s is the list read that a write sends first. An array or null reply lets the
    // write go on with 0. shape + 1 gives tool1 to tool5, so no write reuses a name an earlier
    // shape already added.
    cases.push_back(
        {Form::get,
         "project." + kind + "s",
         [kind](Impl& robot, int shape) { return writeEntry(robot, kind + std::to_string(shape + 1), kind); },
         {257, 0, 257, 0, 257}});
    // project.<kind> is the add command itself, and only a null reply counts as success.
    cases.push_back(
        {Form::command,
         "project." + kind,
         [kind](Impl& robot, int shape) { return writeEntry(robot, kind + std::to_string(shape + 1), kind); },
         {257, 257, 257, 0, 257}});
    // A g_<kind>_4 name sends the write to the global key instead, with the same codes as the
    // project write.
    cases.push_back({Form::command,
                     "global." + kind + "s.set.one",
                     [kind](Impl& robot, int) { return writeEntry(robot, "g_" + kind + "_4", kind); },
                     {257, 257, 257, 0, 257}});
  }
  // The register read refuses every odd shape with 257 and must leave values null.
  cases.push_back({Form::get,
                   "register.values",
                   [](Impl& robot, int) {
                     std::error_code ec;
                     Json::Value values;
                     robot.queryRegisterValues(values, "reg_int", ec);
                     EXPECT_TRUE(values.isNull());
                     return ec.value();
                   },
                   {257, 257, 257, 257, 257}});
  // setOperateMode returns the same code it leaves in ec, checked on every shape.
  cases.push_back({Form::command,
                   "sys.mode.switch",
                   [](Impl& robot, int) {
                     std::error_code ec;
                     const int result = robot.setOperateMode(velmora::OperateMode::automatic, ec);
                     EXPECT_EQ(result, ec.value());
                     return result;
                   },
                   {257, 257, 257, 0, 257}});
  // No odd reply gives a flange board type: every shape returns 0 and leaves flangeBoxTypeKnown
  // false.
  cases.push_back({Form::get,
                   "flangebox_support_rs485_param",
                   [](Impl& robot, int) {
                     const int type = robot.GetFlangeBoxType();
                     EXPECT_FALSE(robot.flangeBoxTypeKnown);
                     return type;
                   },
                   {0, 0, 0, 0, 0}});
  // A raw sendCommand takes any reply value. Only the wrong form member fails it.
  for (const std::string key : {"ext_axis.get_axis_info", "ext_axis.get_mechanical_unit_info"}) {
    cases.push_back({Form::command,
                     key,
                     [key](Impl& robot, int) {
                       std::error_code ec;
                       Json::Value reply;
                       robot.service->sendCommand(key, Json::Value(), reply, ec, robot.service->requestWait());
                       return ec.value();
                     },
                     {0, 0, 0, 0, 257}});
  }
  // The rail read takes text, arrays, objects and null as the reply with code 0, like the raw
  // commands above.
  cases.push_back({Form::get,
                   "rail_param",
                   [](Impl& robot, int) {
                     std::error_code ec;
                     Json::Value value;
                     robot.queryRailParameter(value, ec);
                     return ec.value();
                   },
                   {0, 0, 0, 0, 257}});
  // Unlike the read, the rail write takes only a null reply as success.
  cases.push_back({Form::set,
                   "rail_param",
                   [](Impl& robot, int) {
                     std::error_code ec;
                     robot.service->setValue("rail_param", parseJson(R"({"max_speed": 1})"), ec);
                     return ec.value();
                   },
                   {257, 257, 257, 0, 257}});
  return cases;
}

using HostileReplyKinds = RobotRequestsRowTest<KeyCase>;

TEST_P(HostileReplyKinds, EachShapeGivesItsCode) {
  const KeyCase& c = GetParam();
  // Shapes run in order on one robot. Scripts are cleared after each one so that a leftover script
  // cannot answer the next shape.
  for (int shape = 0; shape < kShapes; ++shape) {
    command().script(c.form, c.key, answer(static_cast<Shape>(shape)));
    EXPECT_EQ(c.call(robot(), shape), c.codes[shape]) << "shape " << shape;
    command().clearScripts();
  }
}

// PrintToString goes through the KeyCase PrintTo above, so each test is named from its form and
// key.
INSTANTIATE_TEST_SUITE_P(RobotRequests, HostileReplyKinds, ::testing::ValuesIn(hostileKeys()),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

}  // namespace
