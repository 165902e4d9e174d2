// SPDX-License-Identifier: Apache-2.0
// What binutils read from the built library.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace trellane_test {

// The lines that command prints; fails the test when it does not exit with 0.
std::vector<std::string> CommandLines(const std::string& command);

// The names the library defines in its dynamic symbol table, without versions.
std::set<std::string> DefinedDynamicSymbols(const std::string& library);

}  // namespace trellane_test
