#pragma once
// The controller requests several robot operations share, each inlined into the operations
// that make it (and into the tests that check it alone): an operation reaches its link's
// form directly. Each reports through `ec` (256, 257, 263 from the link; the controller's own
// codes as each says) and reads every reply with its kind checked. They run inside an
// operation's boundary, which turns what still throws (memory exhaustion) into -260.

#include <json/value.h>
#include <velmora/base_robot.h>
#include <velmora/error.h>

#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/frame_inline.h"
#include "common/reply_read.h"
#include "common/result_codes.h"
#include "common/value_checks.h"
#include "robot/register_operations.h"
#include "robot/tool_operations.h"
#include "robot_impl/robot_impl.h"

namespace velmora {

VELMORA_FRAME int BaseRobot::Impl::setOperateMode(OperateMode mode, std::error_code& ec) {
  const Json::Value value(mode == OperateMode::automatic ? "auto" : "manual");
  Json::Value reply;
  service->sendCommand("sys.mode.switch", value, reply, ec, service->requestWait());
  if (ec) return ec.value();
  int result = 0;
  if (!internal::takeReplyCode(reply, result, ec)) return ec.value();
  return result;
}

VELMORA_FRAME void BaseRobot::Impl::queryRegisterValues(Json::Value& values, const std::string& key,
                                                        std::error_code& ec) {
  values = Json::Value();
  Json::Value question(Json::objectValue);
  question[key] = Json::Value();
  Json::Value reply;
  service->getValue("register.values", question, reply, ec);
  if (!ec) internal::readRegisterReply(reply, key, values, ec);
}

VELMORA_FRAME void BaseRobot::Impl::queryRailParameter(Json::Value& value, std::error_code& ec) {
  Json::Value reply;
  service->getValue("rail_param", value, reply, ec);
  if (ec) return;
  value.swap(reply);
  // A number in place of the parameter object is the controller's result code.
  internal::takeIntegerReply(value, ec, 0);
}

VELMORA_FRAME std::vector<WorkToolInfo> BaseRobot::Impl::workToolsInfo(const std::string& kind, std::error_code& ec) {
  std::vector<WorkToolInfo> result;
  Json::Value reply;
  service->getValue("project." + kind + ".info", Json::Value(), reply, ec);
  if (!ec) internal::readWorkToolList(reply, kind, result, ec);
  return result;
}

VELMORA_FRAME void BaseRobot::Impl::setWorkToolInfo(const WorkToolInfo& toolInfo, const std::string& kind,
                                                    std::error_code& ec) {
  ec = internal::makeErrorCode(0);
  if (!internal::allFinite(toolInfo.pos.trans, toolInfo.pos.rpy, toolInfo.load)) {
    ec = internal::makeErrorCode(internal::kArgumentInvalidCode);
    return;
  }
  const internal::WorkToolName scope = internal::parseWorkToolName(toolInfo.name, kind);
  Json::Value record = internal::workToolRecord(toolInfo, kind, scope);
  Json::Value reply;
  if (scope.global) {
    service->sendCommand("global." + kind + "s.set.one", record, reply, ec, service->requestWait());
  } else {
    // Whether to add or edit depends on the list: without it, an existing entry would be
    // added a second time, so a failed read writes nothing.
    Json::Value names;
    service->getValue("project." + kind + "s", Json::Value(), names, ec);
    if (ec) return;
    if (internal::takeIntegerReply(names, ec, 0) && ec) return;
    // A list that cannot be read names nothing for sure: writing on a guess could add twice.
    if (!names.isArray() && !names.isNull() && !names.isInt()) {
      ec = internal::makeErrorCode(internal::kUnreadableReplyCode);
      return;
    }
    const bool known = internal::listHolds(names, toolInfo.name);
    if (known) record["old_name"] = toolInfo.name;
    Json::Value body(Json::objectValue);
    body[kind + "s"].append(std::move(record));
    body["operator"] = known ? "edit" : "add";
    service->sendCommand("project." + kind, body, reply, ec, service->requestWait());
  }
  int code = 0;
  if (!internal::takeReplyCode(reply, code, ec)) return;
  ec = internal::makeErrorCode(code == -1 ? internal::kToolWobjFailure : code);
}

}  // namespace velmora
