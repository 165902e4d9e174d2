#include "device_state.h"

#include <algorithm>

#include "nv.h"

namespace trellane_test {

DeviceState DeviceState::Empty() {
  return DeviceState();
}

DeviceState DeviceState::Bare(const std::string& sales_code) {
  DeviceState state;
  state.Dir(kImeiDir).File(kSalesCode, sales_code);
  return state;
}

DeviceState& DeviceState::Dir(const std::string& path) {
  entries_[path] = std::nullopt;
  return *this;
}

DeviceState& DeviceState::File(const std::string& path, const std::string& bytes) {
  entries_[path] = bytes;
  return *this;
}

DeviceState& DeviceState::Without(const std::string& path) {
  entries_.erase(path);
  return *this;
}

DeviceState& DeviceState::Cut(const std::string& path, size_t chars) {
  std::optional<std::string>& bytes = entries_[path];
  if (bytes)
    bytes->resize(std::min(bytes->size(), chars));
  return *this;
}

void DeviceState::Lay(const DeviceRoot& root) const {
  // A parent sorts before what is in it.
  for (const auto& [path, bytes] : entries_) {
    if (bytes)
      root.Write(path, *bytes);
    else if (!root.Exists(path))
      root.MakeDir(path);
  }
}

const char* StateName(NvState state) {
  switch (state) {
    case NvState::kSound:
      return "sound";
    case NvState::kMissing:
      return "missing";
    case NvState::kDamaged:
      return "damaged";
  }
  return "?";
}

DeviceState BudgetState(NvState state) {
  DeviceState laid = DeviceState::Bare("XYZ");
  if (state == NvState::kMissing)
    return laid;
  laid.File(kTestNv, RecordWith({{7, 'F'}, {12, 'P'}}))
      .File(kHistNv, FullWindow())
      .File(kFdata, "N0NN")
      .File(kMpsCode, "ABC");
  if (state == NvState::kDamaged)
    laid.Cut(kTestNv, kDamagedTestNvChars);
  return laid;
}

DeviceState TracedState(bool sound) {
  DeviceState laid = DeviceState::Bare("ABC");
  if (sound) {
    laid.File(kTestNv, DefaultRecord())
        .File(kHistNv, "05P")
        .File(kFdata, "N0NN")
        .File(kMpsCode, "ABC");
  }
  return laid;
}

}  // namespace trellane_test
