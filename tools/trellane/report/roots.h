// SPDX-License-Identifier: Apache-2.0
// Which roots a report covers.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "cli.h"

namespace trellane_tool {

// One device folder, however often and however it was named.
struct Root {
  std::string path;  // the name its row goes by
  // The folder as opened when the roots were listed; a root that did not
  // open has none, and is told apart from the others by its name alone.
  bool identified = false;
  dev_t device = 0;
  ino_t inode = 0;
  // The target of the symbolic link that path is, when the row's name is one.
  std::optional<std::string> link;
  // The other names given for the same folder, in name order, each with its
  // link's target when it is one.
  std::vector<std::pair<std::string, std::optional<std::string>>> also;
};

// The roots that the arguments name, sorted by name, each folder once: each
// argument a root (a directory with an efs/ inside), a directory of roots one
// level down, or "-" for such arguments one a line on in.
std::vector<Root> ListRoots(const Args& args, std::istream& in);

// The target of the symbolic link at path, printable; "?" when it reads not.
std::string LinkTargetOf(const std::string& path);

}  // namespace trellane_tool
