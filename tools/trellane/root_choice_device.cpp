// SPDX-License-Identifier: Apache-2.0
// On the device every path is the real one, and a read repairs as the
// daemon's would.
#include "root_choice.h"

namespace trellane_tool {

const char* const kRootOption = nullptr;

int SelectDeviceRoot(const std::optional<std::string>&, RootUse, std::string*) {
  return kExitOk;
}

bool CopyForReading(const std::string&, size_t, std::string*) {
  return true;
}

// The device's own files are the library's to judge, as the daemon's are.
bool CheckWritten(const std::vector<WrittenPath>&, std::string*) {
  return true;
}

void ExplainNotices(std::vector<Notice>*) {}

bool FitsUnderRoot(const std::string&) {
  return true;
}

std::string RootHelp() {
  return "";
}

}  // namespace trellane_tool
