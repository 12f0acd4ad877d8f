/*
 * Helpers for paths and names on the controller and for reading its import answers.
 * `splitControllerPath` breaks a path into components, and the name checks let callers refuse
 * empty, dot or slash-bearing components before any request is sent. `fileExtension` and
 * `fileStem` look only at the last component. `readImportReply` turns an import answer into the
 * imported name or an error code, using `importFailureCode` to map the controller's failure texts.
 */
#include "robot/controller_paths.h"

#include <velmora/error.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include "common/json_read.h"
#include "common/reply_read.h"

namespace velmora::internal {

// Backslashes count as separators too, and empty components are kept: "/a//b" gives "", "a", "",
// "b". A trailing slash adds nothing ("a/" gives "a"), and an empty path gives no components.
std::vector<std::string> splitControllerPath(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  std::vector<std::string> components;
  std::string::size_type start = 0;
  while (start < path.size()) {
    const auto slash = path.find('/', start);
    if (slash == std::string::npos) {
      components.push_back(path.substr(start));
      break;
    }
    components.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return components;
}

bool isPlainName(std::string_view name) noexcept {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

bool isPlainOrEmptyName(std::string_view name) noexcept { return name.empty() || isPlainName(name); }

// True for an empty list. A split path with any empty component fails.
bool allPlainNames(const std::vector<std::string>& components) noexcept {
  return std::all_of(components.begin(), components.end(), [](const std::string& c) { return isPlainName(c); });
}

// The dot of a directory does not count, because `filename()` is taken first: "dir.v1/task" gives
// "", and "a.tar.gz" gives ".gz".
std::string fileExtension(const std::string& name) {
  return std::filesystem::path(name).filename().extension().string();
}

std::string fileStem(const std::string& name) { return std::filesystem::path(name).filename().stem().string(); }

// 0 means the text is not one of these; `readImportReply` then goes on to read the name.
int importFailureCode(std::string_view text) noexcept {
  // Both imports know every text: a failure the controller names is never a success with an
  // empty name.
  static constexpr std::array<std::pair<std::string_view, int>, 6> kTexts{{
      {"function_error", -277},
      {"false_project_zip", -278},
      {"empty_data", -284},
      {"wrong_file_type", -281},
      {"non-exist task", -60005},
      {"open_file_error", -280},
  }};
  for (const auto& [name, code] : kTexts) {
    if (name == text) return code;
  }
  return 0;
}

std::string readImportReply(const Json::Value& reply, const char* nameKey, std::error_code& ec) {
  // A bare integer is the controller's refusal, and it becomes `ec` as it stands.
  if (isIntegerReply(reply)) {
    ec = makeErrorCode(reply.asInt());
    return {};
  }
  // A null reply gives an empty name and leaves `ec` as it was.
  if (reply.isNull()) return {};
  const Json::Value& data = member(reply, "data");
  if (!reply.isObject() || !(data.isObject() || data.isNull())) {
    ec = makeErrorCode(kUnreadableReplyCode);
    return {};
  }
  if (hasMember(data, "f")) {
    std::string failure;
    if (!readString(member(data, "f"), failure)) {
      ec = makeErrorCode(kUnreadableReplyCode);
      return {};
    }
    // A failure text outside the table is not an error here: reading falls through to the name.
    if (const int code = importFailureCode(failure)) {
      ec = makeErrorCode(code);
      return {};
    }
  }
  std::string name;
  if (!readString(member(data, nameKey), name)) {
    ec = makeErrorCode(kUnreadableReplyCode);
    return {};
  }
  return name;
}

}  // namespace velmora::internal
