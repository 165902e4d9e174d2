// SPDX-License-Identifier: Apache-2.0
#include "elf.h"

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>

namespace trellane_test {

std::vector<std::string> CommandLines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "popen: " << command;
    return lines;
  }
  std::string line;
  // c is an int so that EOF stays distinct from a 0xFF byte.
  for (int c; (c = fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // Output that ends without a newline still yields its last line.
  if (!line.empty())
    lines.push_back(line);
  // pclose waits for the command and returns its wait status; being an EXPECT, a failure still
  // hands back the lines read.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

std::set<std::string> DefinedDynamicSymbols(const std::string& library) {
  std::set<std::string> names;
  // Each line: name type value [size]; the version node itself is an absolute symbol.
  for (const std::string& line : CommandLines("nm -D --defined-only --format=posix " + library)) {
    std::istringstream fields(line);
    std::string name, type;
    fields >> name >> type;
    // Cuts at the first '@', so GetText@@X is stored as GetText; without one, find gives npos and
    // the whole name stays.
    if (type != "A")
      names.insert(name.substr(0, name.find('@')));
  }
  return names;
}

}  // namespace trellane_test
