// SPDX-License-Identifier: Apache-2.0
#include "budget.h"

#include <cctype>

#include "nv.h"

namespace trellane_test {

// Built once, on the first call, and the reference stays good afterwards. An entry with the wrong
// number of words would make BindCall return an empty function.
const std::vector<std::vector<std::string>>& BudgetCalls() {
  static const std::vector<std::vector<std::string>> calls = {
      {"write", kMpsCode, "DEF"},
      {"gettext", kTestNv, "270"},
      {"gettext", kMpsCode, "3"},
      {"recover"},
      {"gettestnv", "12"},
      {"getfulltestnv"},
      {"expanded"},
      {"settestnv", "12", "p"},
      {"settestnv", "98", "p"},
      {"setfulltestnv", AllResults('P')},
      {"init"},
      {"append", "12P"},
      {"gethist"},
      {"delhist"},
      {"getfdata", "2"},
      {"setfdata", "2", "1"},
      {"getfullfdata"},
      {"setfullfdata", "N1NN"},
      {"uart", "12P"},
      {"loglevel"},
  };
  return calls;
}

// A word of 32 characters stays whole; one of 33 becomes its first 12 and "...", so long words
// with the same start give equal titles.
std::string CallTitle(const std::vector<std::string>& call) {
  std::string title;
  for (const std::string& word : call)
    title += (title.empty() ? "" : " ") + (word.size() > 32 ? word.substr(0, 12) + "..." : word);
  return title;
}

// The cast keeps isalnum defined for negative char values.
std::string CaseName(const std::string& title) {
  std::string name;
  for (const char c : title)
    name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace trellane_test
