// The page of error codes, built from the library's own table so that it cannot drift from it.
// Which operations give a code is taken from the public headers' doc lines: a declaration whose
// doc block names the code is listed beside it.

#include <velmora/errc.h>
#include <velmora/error.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/error_table.h"
#include "generator/pages.h"

namespace velmora::docs {

namespace {

// Pairs a library error enumerator with the identifier printed in a row's name column.
struct NamedCode {
  errc code;
  const char* name;
};

// Copied into a map keyed by each enumerator's integer value in errorCodesPage; a table code with
// no entry here gets an empty name cell.
constexpr NamedCode kNames[] = {
    {errc::uninitialized, "uninitialized"},
    {errc::link_down, "link_down"},
    {errc::unreadable_reply, "unreadable_reply"},
    {errc::parameter_out_of_range, "parameter_out_of_range"},
    {errc::invalid_argument, "invalid_argument"},
    {errc::invalid_transformation, "invalid_transformation"},
    {errc::axis_mismatch, "axis_mismatch"},
    {errc::wrong_control_mode, "wrong_control_mode"},
    {errc::timeout, "timeout"},
    {errc::duplicate_operation, "duplicate_operation"},
    {errc::udp_socket, "udp_socket"},
    {errc::connect_failure, "connect_failure"},
    {errc::connection_refused, "connection_refused"},
    {errc::update_file_invalid, "update_file_invalid"},
    {errc::upgrade_failure, "upgrade_failure"},
    {errc::export_failure, "export_failure"},
    {errc::export_partial, "export_partial"},
    {errc::unregistered_event, "unregistered_event"},
    {errc::calibration_error, "calibration_error"},
    {errc::rt_address_invalid, "rt_address_invalid"},
    {errc::rt_fields_unsupported, "rt_fields_unsupported"},
    {errc::move_empty_cache, "move_empty_cache"},
    {errc::robot_stopping, "robot_stopping"},
    {errc::protocol_mismatch, "protocol_mismatch"},
};

// The controller's codes come in ranges, one per area of its software.
struct Group {
  // Either end may be the larger; groupOf orders the pair itself, so {-3, -20} covers -20 through
  // -3.
  int from;
  int to;
  const char* title;
};

// groupOf returns the title of the first range holding a code, so order decides any overlap. A
// code in none of them, such as -25, falls to the "Other controller codes" section.
constexpr Group kGroups[] = {
    {0, -1, "Success and general failure"},
    {-3, -20, "Controller state and mode"},
    {-32, -41, "Inverse kinematics"},
    {-257, -290, "Protocol, data keys and files"},
    {-304, -353, "Monitoring, queued commands and recorded paths"},
    {-513, -515, "Switching modes"},
    {-10005, -10141, "Controller settings"},
    {-14010, -17407, "I/O, registers, RL programs and rails"},
    {-28672, -28711, "Real-time mode"},
    {-41400, -41470, "Force control"},
    {-50000, -50533, "Motion planning"},
    {-60005, -60706, "Projects, paths and singularity avoidance"},
    {255, 769, "The library's own codes"},
};

// Normalises each range to low and high before testing: for {-32, -41}, low is -41 and high is
// -32, so -35 gives "Inverse kinematics". Returns nullptr when no range holds the code.
const char* groupOf(int code) {
  for (const Group& g : kGroups) {
    const int high = g.from > g.to ? g.from : g.to;
    const int low = g.from > g.to ? g.to : g.from;
    if (code >= low && code <= high) return g.title;
  }
  return nullptr;
}

// The numbers a doc line names as whole words: "256/257/263" gives three, "3.1.0" none.
std::vector<int> numbersIn(const std::string& text) {
  // Collects values in the order they appear; a repeated number is pushed again.
  std::vector<int> found;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) continue;
    std::size_t start = i;
    // A minus sign just before the digits joins the number, so "-285" yields -285, and the glue
    // test then looks at the character before the sign.
    if (start > 0 && text[start - 1] == '-') --start;
    // A number glued to a letter, digit, dot or underscore on its left is part of a longer token:
    // in "3.1.0" the "1" and "0" follow dots and are dropped.
    const bool glued = start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) != 0 ||
                                     text[start - 1] == '.' || text[start - 1] == '_');
    std::size_t end = i;
    while (end < n && std::isdigit(static_cast<unsigned char>(text[end])) != 0) ++end;
    // A letter, digit, underscore, or a dot followed by a digit on the right also rejects the run;
    // a sentence-ending dot, as in "263.", does not.
    const bool trailing =
        end < n && (std::isalnum(static_cast<unsigned char>(text[end])) != 0 || text[end] == '_' ||
                    (text[end] == '.' && end + 1 < n && std::isdigit(static_cast<unsigned char>(text[end + 1])) != 0));
    // Runs of more than six digits are dropped, which also keeps std::stoi within int range.
    if (!glued && !trailing && end - i <= 6) found.push_back(std::stoi(text.substr(start, end - start)));
    // Jumps past the digit run; the character at end is not a digit, so the loop's ++i skips no
    // number start.
    i = end;
  }
  return found;
}

// Strips only spaces and tabs; a line of nothing else becomes empty.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The name a declaration line declares: the identifier before its first '('.
std::string declaredName(const std::string& line) {
  // No '(' means no declaration name. For "  void stop (std::error_code& ec);" the scan backs over
  // the space before '(' and then over identifier characters, giving "stop"; '~' is kept so a
  // destructor keeps its tilde.
  const auto paren = line.find('(');
  if (paren == std::string::npos) return "";
  std::size_t end = paren;
  while (end > 0 && line[end - 1] == ' ') --end;
  std::size_t begin = end;
  while (begin > 0 && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) != 0 || line[begin - 1] == '_' ||
                       line[begin - 1] == '~')) {
    --begin;
  }
  return line.substr(begin, end - begin);
}

// code -> "Class::operation" of every declaration whose doc block names the code.
std::map<int, std::set<std::string>> operationsByCode(const std::filesystem::path& headers,
                                                      const std::set<int>& codes) {
  std::map<int, std::set<std::string>> result;
  // Reads only the files directly in the directory, not its subdirectories.
  for (const auto& entry : std::filesystem::directory_iterator(headers)) {
    // The headers that describe the codes rather than give them.
    const std::string file = entry.path().filename().string();
    // Skips anything that is not a .h file.
    if (entry.path().extension() != ".h" || file == "error.h" || file == "errc.h") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::string doc;
    // Reset for each file, so a class name never carries into the next header.
    std::string owner;
    while (std::getline(in, line)) {
      const std::string t = trim(line);
      // Consecutive "///" lines are joined with spaces, so numbers at the ends of two lines stay
      // separate words for numbersIn.
      if (t.rfind("///", 0) == 0) {
        doc += ' ' + t.substr(3);
        continue;
      }
      // A template's head line belongs to the declaration after it.
      if (t.rfind("template", 0) == 0 && t.back() != ';') continue;
      // A line starting with an exported class or struct sets the owner to the name up to a space,
      // colon or brace; the owner then holds for every later declaration in the file until another
      // such line.
      for (const char* kind : {"class VELMORA_API ", "struct VELMORA_API "}) {
        const auto at = t.find(kind);
        if (at == 0) {
          const std::string rest = t.substr(std::string(kind).size());
          owner = rest.substr(0, rest.find_first_of(" :{"));
        }
      }
      const std::string name = declaredName(t);
      // Only a line with '(' that directly follows a doc block counts as a documented operation.
      if (!doc.empty() && !name.empty() && t.find('(') != std::string::npos) {
        for (int code : numbersIn(doc)) {
          // 0 and -1 are left out, and so is any number the error table does not hold, such as a
          // version or an axis count.
          if (code != 0 && code != -1 && codes.count(code) != 0) {
            // A constructor, whose name equals its owner, is listed bare; the set drops repeats
            // when a block names a code twice.
            result[code].insert(owner.empty() || name == owner ? name : owner + "::" + name);
          }
        }
      }
      // Any non-blank, non-doc line ends the block, so it attaches only to the next declaration
      // line; blank lines and template heads keep it.
      if (!t.empty()) doc.clear();
    }
  }
  return result;
}

// Escapes '|' so a message containing it does not split its Markdown table cell.
std::string cell(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '|')
      out += "\\|";
    else
      out += c;
  }
  return out;
}

}  // namespace

std::string errorCodesPage(const std::filesystem::path& headers) {
  std::map<int, const char*> names;
  for (const NamedCode& n : kNames) names[static_cast<int>(n.code)] = n.name;
  std::set<int> codes;
  // The codes come from the library's runtime table, so the page lists exactly the rows that table
  // holds.
  for (std::size_t i = 0; i < internal::kErrorRowCount; ++i) codes.insert(internal::errorRows()[i].code);
  const auto operations = operationsByCode(headers, codes);

  std::ostringstream page;
  page << "# Error codes {#error_codes}\n\n"
       << kGeneratedNote
       << "Every operation that takes a trailing `std::error_code&` reports through it, in the category "
          "\"Tarvik-SDK\". 0 is success; negative values are the controller's own codes, passed on as it "
          "sends them; 255 and up are the library's own, named by `velmora::errc` (`ec == "
          "velmora::errc::timeout`). Five of them also equal a standard condition: 263 and -285 "
          "`std::errc::timed_out`, 256 `std::errc::not_connected`, 267 `std::errc::connection_refused`, "
          "258 and 259 `std::errc::invalid_argument`.\n\n"
          "`ec.message()` gives the English text when the user's locale (the first of `LC_ALL`, "
          "`LC_MESSAGES` and `LANG` that is set, read when a robot is built) names neither \"zh\", "
          "\"CN\" nor \"936\", and the Chinese text otherwise. "
          "A value the table lacks reads as -1, \"General "
          "failure\". The last column lists the operations whose header lines name the code; besides "
          "them, every operation that sends a request can give 256, 257 and 263, and every operation of a "
          "moved-from object gives 255.\n";
  // The extra group only supplies a heading and order for the catch-all section; its range is
  // never matched, since rows with no group are given its title directly.
  std::vector<Group> groups(std::begin(kGroups), std::end(kGroups));
  groups.push_back({1, 0, "Other controller codes"});
  // Groups drive the outer loop, so rows appear grouped by section and, within each, in table
  // order.
  for (const Group& group : groups) {
    bool headed = false;
    for (std::size_t i = 0; i < internal::kErrorRowCount; ++i) {
      const internal::ErrorRow& row = internal::errorRows()[i];
      const char* title = groupOf(row.code);
      if (title == nullptr) title = "Other controller codes";
      if (std::string(title) != group.title) continue;
      // A group whose codes the table lacks gets no heading or empty table.
      if (!headed) {
        page << "\n## " << group.title << "\n\n"
             << "| code | name | English | Chinese | given by |\n|---:|---|---|---|---|\n";
        headed = true;
      }
      const auto name = names.find(row.code);
      std::string by;
      const auto ops = operations.find(row.code);
      if (ops != operations.end()) {
        // Operations come out in the set's sorted order, each in backticks, joined by ", ".
        for (const std::string& op : ops->second) by += (by.empty() ? "`" : ", `") + op + "`";
      }
      page << "| " << row.code << " | " << (name != names.end() ? std::string("`") + name->second + "`" : "") << " | "
           << cell(row.en) << " | " << cell(row.zh) << " | " << by << " |\n";
    }
  }

  page << "\n## Real-time motion errors\n\n"
          "`updateRobotState` throws `velmora::RealtimeMotionException` with the text of the first flag set in "
          "the state stream's `errors` field.\n\n| flag | English | Chinese |\n|---:|---|---|\n";
  // Lists flags 0 to 19, one row each.
  for (int i = 0; i < 20; ++i) {
    // The text is read twice with useEnglish switched, since realtimeMotionErrorText follows it;
    // after the loop it is left at 0.
    internal::useEnglish = 1;
    const std::string en = internal::realtimeMotionErrorText(i);
    internal::useEnglish = 0;
    page << "| " << i << " | " << cell(en) << " | " << cell(internal::realtimeMotionErrorText(i)) << " |\n";
  }
  return page.str();
}

}  // namespace velmora::docs
