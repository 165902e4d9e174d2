// Where the device's paths lead. On hosts the library places every path under
// a directory that stands for the device's "/"; on the device they are real.
#pragma once

#include <optional>
#include <string>

#include "cli.h"

namespace trellane_tool {

// The long option that names the root, or nullptr where there is none.
extern const char* const kRootOption;

// Points the library at the device root: the one named by the option, else by
// $TRELLANE_SYSROOT, else the default root, made on first use. False with
// *refusal when the root is not a directory or its paths would not fit.
bool SelectDeviceRoot(const std::optional<std::string>& named, UsageError* refusal);

// Whether the library can reach device_path under the chosen root.
bool FitsUnderRoot(const std::string& device_path);

// The --help paragraph on the root; empty where there is none.
std::string RootHelp();

}  // namespace trellane_tool
