// On the device every path is the real one.
#include "device_root.h"

namespace trellane_tool {

const char* const kRootOption = nullptr;

bool SelectDeviceRoot(const std::optional<std::string>&, UsageError*) {
  return true;
}

bool FitsUnderRoot(const std::string&) {
  return true;
}

std::string RootHelp() {
  return "";
}

}  // namespace trellane_tool
