// Which roots a report covers.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "cli.h"

namespace trellane_tool {

// The roots that the arguments name, sorted by name, without repeats: each
// argument a root (a directory with an efs/ inside), a directory of roots one
// level down, or "-" for such arguments one a line on in.
std::vector<std::string> ListRoots(const Args& args, std::istream& in);

}  // namespace trellane_tool
