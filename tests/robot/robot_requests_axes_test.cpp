// The external axes' name checks, their queries on the link, and the rail's parameter object.

#include <velmora/error.h>

#include <ostream>

#include "robot/ext_axis_operations.h"
#include "robot/rail_operations.h"
#include "robot_requests_fixture.h"

using velmora::internal::checkExtAxisParam;
using velmora::internal::checkMechUnitParam;
using velmora::internal::railParamKey;
using velmora_sim::Behaviour;
using velmora_sim::Form;

namespace {

// Which names and parameters the external axes and mechanical units take: each is a row of
// its own, with the code each check gives (0 taken, 259 refused).
struct NameGateCase {
  // Label that PrintTo and the instantiation's name generator pass through caseName to name the
  // row's test.
  const char* what;
  const char* name;
  const char* param;
  // Expected ec value from checkExtAxisParam, while unitCode is the one from checkMechUnitParam,
  // so each row puts one name and parameter through both checks.
  int axisCode;
  int unitCode;
};

// Axis names with axis parameters (axis1, axis3, axis6) pass only the axis check, and unit names
// with unit parameters (u1, u4, u6) pass only the unit check. Mixed pairs, axis7 and u7, capitals,
// a trailing space and empty strings are refused by both.
const NameGateCase kNameGateCases[] = {
    {"axis1 max_speed", "axis1", "max_speed", 0, 259},
    {"axis6 driver_name", "axis6", "driver_name", 0, 259},
    {"axis6 ext_data_number", "axis6", "ext_data_number", 0, 259},
    {"axis3 coordinate_calibrated", "axis3", "coordinate_calibrated", 0, 259},
    {"axis7 beyond the last axis", "axis7", "max_speed", 259, 259},
    {"Axis1 capitalised", "Axis1", "max_speed", 259, 259},
    {"no axis name", "", "max_speed", 259, 259},
    {"unknown parameter speed", "axis1", "speed", 259, 259},
    {"Max_speed capitalised", "axis1", "Max_speed", 259, 259},
    {"space after axis1", "axis1 ", "max_speed", 259, 259},
    {"no parameter", "axis1", "", 259, 259},
    {"u1 unit_name", "u1", "unit_name", 259, 0},
    {"u6 activation", "u6", "activation", 259, 0},
    {"u4 mech_link_type", "u4", "mech_link_type", 259, 0},
    {"u1 with an axis parameter", "u1", "max_speed", 259, 259},
    {"u7 beyond the last unit", "u7", "order", 259, 259},
    {"U1 capitalised", "U1", "order", 259, 259},
    {"axis1 with a unit parameter", "axis1", "unit_name", 259, 259},
};

// Lets gtest print a failing row by its label instead of dumping the struct's bytes.
void PrintTo(const NameGateCase& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

class ExtAxisNameGate : public ::testing::TestWithParam<NameGateCase> {};

// One name goes through the axis check and then the unit check, each starting from a fresh nonzero
// code.
TEST_P(ExtAxisNameGate, AxisAndUnitChecksGiveTheirCodes) {
  const NameGateCase& c = GetParam();
  // ec starts nonzero, so a check that passes must set it to 0 itself. A check that left ec
  // untouched would fail every row that expects 0.
  std::error_code ec = velmora::internal::makeErrorCode(1);
  checkExtAxisParam(c.name, c.param, ec);
  EXPECT_EQ(ec.value(), c.axisCode);
  // Reset before the unit check so its result cannot be the axis check's leftover code.
  ec = velmora::internal::makeErrorCode(1);
  checkMechUnitParam(c.name, c.param, ec);
  EXPECT_EQ(ec.value(), c.unitCode);
}

// Each instantiated test is named from the row's `what`, so a failure points straight at its row.
INSTANTIATE_TEST_SUITE_P(ExtAxis, ExtAxisNameGate, ::testing::ValuesIn(kNameGateCases),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

// Each name of the rail's table, with its key and factor, is checked on the wire by
// RailRoundTripTest, RailReplyTest and RailNamesATypeDoesNotTakeAreRefusedWithNothingSent.

TEST_F(RobotRequestsTest, AxisAndUnitQueries) {
  std::error_code ec;
  Json::Value reply;
  // The payload is an empty Json::Value, which is why the simulator logs this request as null.
  robot().service->sendCommand("ext_axis.get_axis_info", Json::Value(), reply, ec, robot().service->requestWait());
  EXPECT_FALSE(ec) << ec.value();
  // axis1's max_speed comes back as the number 1000 from the simulator's own axis table, with no
  // setup in the test.
  EXPECT_THAT(reply["data"]["axis1"]["max_speed"], JsonIs("1000"));
  EXPECT_THAT(sent("ext_axis.get_axis_info"), JsonIs("null"));

  // Replaces the simulator's unit table before the query, so the reply must echo exactly this
  // object under data.
  config().setMechUnitData(parseJson(R"({"u2": {"unit_name": "second"}})"));
  robot().service->sendCommand("ext_axis.get_mechanical_unit_info", Json::Value(), reply, ec,
                               robot().service->requestWait());
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(reply, JsonIs(R"({"data": {"u2": {"unit_name": "second"}}})"));
  EXPECT_THAT(sent("ext_axis.get_mechanical_unit_info"), JsonIs("null"));
}

// Writes the rail's maxSpeed through the key and factor that railParamKey gives, then reads the
// whole parameter object back.
TEST_F(RobotRequestsTest, RailReadAndWrite) {
  std::error_code ec;
  std::error_code keyEc;
  // railParamKey turns the name maxSpeed into the wire key and a scale factor. The write below
  // sends 0.5 * factor and the log shows {"max_speed": 500}, so here the key is max_speed and the
  // factor is 1000.
  const auto [key, factor] = railParamKey("maxSpeed", keyEc);
  Json::Value write(Json::objectValue);
  write[key] = 0.5 * factor;
  robot().service->setValue("rail_param", write, ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(sent("rail_param"), JsonIs(R"({"max_speed": 500})"));
  // The write must go out in the set form, not as a command, or the controller would not take it
  // as a parameter write.
  EXPECT_EQ(command().log().withKey("rail_param")[0].form, Form::set);

  Json::Value value;
  // This is the second rail_param request, a read, and it carries no payload.
  robot().queryRailParameter(value, ec);
  EXPECT_FALSE(ec) << ec.value();
  EXPECT_THAT(value["max_speed"], JsonIs("500"));
  // The read returns the controller's whole parameter object, including recolution_ratio, which
  // this test never wrote.
  EXPECT_THAT(value["recolution_ratio"], JsonIs("131072"));
  EXPECT_THAT(sent("rail_param", 2), JsonIs("null"));

  // A key the controller does not know is refused with its own code.
  robot().service->setValue("rail_param", parseJson(R"({"no_such": 1})"), ec);
  // setValue hands the controller's refusal to ec unchanged, as -1.
  EXPECT_EQ(ec.value(), -1);
}

// A number in place of the parameter object is the controller's code.
struct RailNumberReply {
  const char* what;
  const char* reply;
  int code;
};

// A whole number becomes the code, even when it is written as a real, so -3.0 gives -3. A fraction
// or a value beyond 32 bits gives 0. In every row the number is still left in read.
const RailNumberReply kRailNumberReplies[] = {
    {"refused", "-3", -3},    {"refused as a real", "-3.0", -3},   {"zero", "0", 0},
    {"a fraction", "2.5", 0}, {"beyond 32 bits", "4294967296", 0},
};

void PrintTo(const RailNumberReply& c, std::ostream* out) { *out << velmora_test::caseName(c.what); }

using RailNumberReplies = RobotRequestsRowTest<RailNumberReply>;

// A number in place of the object must set ec to the row's code without throwing.
TEST_P(RailNumberReplies, GiveTheControllersCode) {
  const RailNumberReply& c = GetParam();
  // times(1) scripts only the single get that queryRailParameter sends.
  command().script(Form::get, "rail_param", Behaviour::reply(parseJson(c.reply)).times(1));
  std::error_code ec;
  Json::Value read;
  robot().queryRailParameter(read, ec);
  EXPECT_EQ(ec.value(), c.code);
  // The number comes back in read unchanged, so the caller sees the raw reply as well as the code.
  EXPECT_THAT(read, JsonIs(c.reply));
}

INSTANTIATE_TEST_SUITE_P(RobotRequests, RailNumberReplies, ::testing::ValuesIn(kRailNumberReplies),
                         [](const auto& info) { return velmora_test::caseName(info.param.what); });

}  // namespace
