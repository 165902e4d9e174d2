// SPDX-License-Identifier: Apache-2.0
// How the report's own failures travel: thrown from its copy and its outputs
// and caught where a device or the run ends.
#pragma once

#include <string>

namespace trellane_tool {

// A failure of the report itself (its copy or its output), not of a device.
struct ReportError {
  std::string message;
};

}  // namespace trellane_tool
