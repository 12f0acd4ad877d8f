#pragma once
// Names of parameterised cases: a test name holds letters, digits and '_' only, and each case
// of a table is listed (and run by ctest) under its own name. Each table's row type also prints
// as its name (a PrintTo beside it): ctest adds the printed row to the name it lists, and the
// byte dump printed otherwise holds addresses that change from one build to the next.

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

namespace velmora_test {

// "a fast link, idle cores" -> "a_fast_link_idle_cores": each run of other characters becomes
// one '_', none at either end.
inline std::string caseName(std::string_view text) {
  std::string name;
  bool gap = false;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) {
      if (gap && !name.empty()) name += '_';
      name += c;
      gap = false;
    } else {
      gap = true;
    }
  }
  return name.empty() ? "empty" : name;
}

// A row known only by its text (a message, a reply): its place in the table keeps the names
// apart, the start of its text makes them readable ("r04_id_5_n_t_1").
inline std::string rowName(std::size_t index, std::string_view text) {
  std::string name = caseName(text.substr(0, 48));
  return (index < 10 ? "r0" : "r") + std::to_string(index) + "_" + name;
}

}  // namespace velmora_test
