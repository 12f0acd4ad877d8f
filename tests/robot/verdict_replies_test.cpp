// Every kind of reply to the operations whose answer is the controller's verdict, whatever object
// they belong to (robot, force control, EtherCAT) and whichever reader takes their reply: a code
// is that code, a reply with no value is success, and a reply that is no verdict (a text, a flag,
// a fraction, a number beyond int, an array, an object where only a code is expected) is 257,
// never success.

#include <velmora/ethercat.h>
#include <velmora/force_control.h>

#include <functional>
#include <string>
#include <vector>

#include "robot/robot_fixture.h"
#include "support/json_match.h"

namespace {

using velmora::OstraMaxRobot;
using velmora_sim::Behaviour;
using velmora_sim::Form;

/// One operation whose reply is its verdict: the request it is answered under and the call.
struct Verdict {
  const char* name;
  Form form;
  const char* key;
  std::function<void(OstraMaxRobot&, std::error_code&)> call;
  /// Its verdict may come inside an object ({"error": code}, a bus answer): an object without
  /// a failure in it is then success.
  bool objectAnswers = false;
};

std::vector<Verdict> verdicts() {
  using R = OstraMaxRobot&;
  using E = std::error_code&;
  const std::uint8_t bytes[2] = {1, 2};
  return {
      {"setPowerState", Form::command, "sys.power.on", [](R r, E ec) { r.setPowerState(true, ec); }},
      {"setAutoIgnoreZone", Form::command, "move.ignore_zone", [](R r, E ec) { r.setAutoIgnoreZone(true, ec); }},
      {"setDefaultConfOpt", Form::command, "move.default_conf", [](R r, E ec) { r.setDefaultConfOpt(true, ec); }},
      {"recoverState", Form::command, "rsc.emer_stop.reset", [](R r, E ec) { r.recoverState(1, ec); }},
      {"setOperateMode", Form::command, "sys.mode.switch",
       [](R r, E ec) { r.setOperateMode(velmora::OperateMode::manual, ec); }},
      {"setDO", Form::command, "device.io.out.do", [](R r, E ec) { r.setDO(0, 1, true, ec); }},
      {"setAO", Form::command, "device.io.out.ao", [](R r, E ec) { r.setAO(0, 1, 2.5, ec); }},
      {"setDI", Form::command, "device.io.simu.di", [](R r, E ec) { r.setDI(0, 1, true, ec); }},
      {"writeRegister", Form::command, "register.write", [](R r, E ec) { r.writeRegister("r", 0, 1, ec); }},
      {"writeRegister array", Form::command, "register.write",
       [](R r, E ec) {
         r.writeRegister("r", 0, std::vector<float>{1, 2}, ec);
       }},
      {"setToolInfo", Form::command, "project.tool",
       [](R r, E ec) { r.setToolInfo(velmora::WorkToolInfo("tool1", true, {}, {}), ec); }},
      {"setWobjInfo global", Form::command, "global.wobjs.set.one",
       [](R r, E ec) { r.setWobjInfo(velmora::WorkToolInfo("g_wobj_1", true, {}, {}), ec); }},
      {"removeProject", Form::command, "ix.sdk.remove_project", [](R r, E ec) { r.removeProject("P", ec); }, true},
      {"removeFiles", Form::command, "project.remove_files", [](R r, E ec) { r.removeFiles({"project/P/T"}, ec); }},
      {"configNtp", Form::command, "sys.ntp.config", [](R r, E ec) { r.configNtp("10.0.0.1", ec); }, true},
      {"setDefaultSpeed", Form::set, "move.default_speed", [](R r, E ec) { r.setDefaultSpeed(200, ec); }},
      {"moveStart", Form::command, "move.continue", [](R r, E ec) { r.moveStart(ec); }},
      {"stop", Form::command, "move.pause", [](R r, E ec) { r.stop(ec); }},
      {"CANSendData", Form::command, "modbusRTU.can.send",
       [](R r, E ec) { r.CANSendData("uint8", {velmora::CANFrame()}, ec); }, true},
      {"setCartesianStiffness", Form::command, "eci.fc.set",
       [](R r, E ec) {
         r.forceControl().setCartesianStiffness({1, 1, 1, 1, 1, 1}, ec);
       },
       true},
      {"fcStart", Form::command, "eci.fc.start", [](R r, E ec) { r.forceControl().fcStart(ec); }, true},
      {"fcStop", Form::command, "eci.fc.stop", [](R r, E ec) { r.forceControl().fcStop(ec); }, true},
      {"SetSlavesState", Form::command, "ethercat.set_slaves_state",
       [](R r, E ec) {
         // A verdict that is none must not read as done either.
         const bool done = r.ethercat().SetSlavesState(2, ec);
         EXPECT_EQ(done, !ec) << "SetSlavesState";
       }},
      {"WritePDO", Form::command, "ethercat.write_PDO_data",
       [bytes](R r, E ec) {
         const bool done = r.ethercat().WritePDO(1, 0, 2, bytes, ec);
         EXPECT_EQ(done, !ec) << "WritePDO";
       }},
      {"WriteSDO", Form::command, "ethercat.write_SDO_data",
       [bytes](R r, E ec) { r.ethercat().WriteSDO(1, 1, 0, 2, bytes, 0, ec); }},
  };
}

struct ReplyKind {
  const char* name;
  Json::Value reply;
  int code;        ///< what every operation gives
  int objectCode;  ///< what an operation whose verdict may come inside an object gives
};

Json::Value json(const char* text) { return parseJson(text); }

const ReplyKind kReplyKinds[] = {
    {"refusal", Json::Value(-3), -3, -3},
    {"zero", Json::Value(0), 0, 0},
    {"whole real", Json::Value(-3.0), -3, -3},
    {"no value", Json::Value(), 0, 0},
    {"text", Json::Value("bogus"), 257, 257},
    {"number as text", Json::Value("-3"), 257, 257},
    {"flag", Json::Value(true), 257, 257},
    {"fraction", Json::Value(-2.5), 257, 257},
    {"beyond int", Json::Value(Json::Int64(1) << 40), 257, 257},
    {"array", json("[-3]"), 257, 257},
    {"object", json(R"({"result": "ok"})"), 257, 0},
};

void PrintTo(const ReplyKind& c, std::ostream* out) { *out << c.name; }

class VerdictReplies : public RobotOpsTest, public ::testing::WithParamInterface<ReplyKind> {};

TEST_P(VerdictReplies, AreTheirCodeOrNoneButNeverASuccessOfNothing) {
  const ReplyKind& kind = GetParam();
  for (const Verdict& op : verdicts()) {
    SCOPED_TRACE(op.name);
    command().script(op.form, op.key, Behaviour::reply(kind.reply).times(1));
    const std::size_t sent = command().log().withKey(op.key).size();
    std::error_code ec = velmora::internal::makeErrorCode(12345);
    op.call(robot(), ec);
    EXPECT_EQ(ec.value(), op.objectAnswers ? kind.objectCode : kind.code);
    EXPECT_EQ(command().log().withKey(op.key).size(), sent + 1) << "answered under its own key";
  }
}

INSTANTIATE_TEST_SUITE_P(EachKind, VerdictReplies, ::testing::ValuesIn(kReplyKinds),
                         [](const auto& info) { return caseName(info.param.name); });

}  // namespace
