// SPDX-License-Identifier: Apache-2.0
#include "device_state.h"

#include <sys/stat.h>

#include <algorithm>

#include "nv.h"

namespace trellane_test {

// Collects what a device is to hold in a map sorted by path, and touches no disk until Lay writes
// that map into a root. The builder methods edit the map and return the same object, so calls
// chain, and a later entry for a path replaces the earlier one. OnGround, BudgetState and
// TracedState use such chains to give the named states.
DeviceState DeviceState::Empty() {
  DeviceState state;
  state.Dir("/efs");
  return state;
}

DeviceState DeviceState::Bare(const std::string& sales_code) {
  DeviceState state = Empty();
  state.Dir(kImeiDir).File(kSalesCode, sales_code);
  return state;
}

DeviceState& DeviceState::Dir(const std::string& path) {
  entries_[path] = {Entry::kDir, ""};
  return *this;
}

DeviceState& DeviceState::File(const std::string& path, const std::string& bytes) {
  entries_[path] = {Entry::kFile, bytes};
  return *this;
}

DeviceState& DeviceState::Link(const std::string& path, const std::string& target) {
  entries_[path] = {Entry::kLink, target};
  return *this;
}

DeviceState& DeviceState::Fifo(const std::string& path) {
  entries_[path] = {Entry::kFifo, ""};
  return *this;
}

DeviceState& DeviceState::Gone(const std::string& path) {
  entries_[path] = {Entry::kGone, ""};
  return *this;
}

// Drops the entry only: paths below it stay, an absent path is no error, and Lay then leaves alone
// what the root has there, where Gone would take away an empty directory.
DeviceState& DeviceState::Without(const std::string& path) {
  entries_.erase(path);
  return *this;
}

DeviceState& DeviceState::Cut(const std::string& path, size_t chars) {
  const auto found = entries_.find(path);
  // A missing path or a non-file stays as it is. The min keeps resize from padding a short file
  // with NULs: 5 bytes cut to 100 stay 5.
  if (found != entries_.end() && found->second.kind == Entry::kFile)
    found->second.bytes.resize(std::min(found->second.bytes.size(), chars));
  return *this;
}

void DeviceState::Lay(const DeviceRoot& root) const {
  // A parent sorts before what is in it, and is made when the state names none.
  for (const auto& [path, entry] : entries_) {
    if (entry.kind != Entry::kGone) {
      // The search starts at 1 to pass the leading slash: /efs/imei/x makes /efs, then /efs/imei.
      // MakeDir throws on a path already there, hence the check.
      for (size_t slash = path.find('/', 1); slash != std::string::npos;
           slash = path.find('/', slash + 1)) {
        if (!root.Exists(path.substr(0, slash)))
          root.MakeDir(path.substr(0, slash));
      }
    }
    // What a new root has there (the empty /efs) makes way.
    if (entry.kind != Entry::kDir && S_ISDIR(root.Stat(path).st_mode))
      root.Remove(path);
    switch (entry.kind) {
      case Entry::kDir:
        if (!root.Exists(path))
          root.MakeDir(path);
        break;
      case Entry::kFile:
        root.Write(path, entry.bytes);
        break;
      case Entry::kLink:
        root.Symlink(entry.bytes, path);
        break;
      case Entry::kFifo:
        root.MakeFifo(path);
        break;
      case Entry::kGone:
        break;
    }
  }
}

const char* GroundName(Ground ground) {
  switch (ground) {
    case Ground::kSound:
      return "Sound";
    case Ground::kFresh:
      return "Fresh";
    case Ground::kDamaged:
      return "Damaged";
    case Ground::kFullWindow:
      return "FullWindow";
    case Ground::kNoTestNv:
      return "NoTestNv";
    case Ground::kNoHistNv:
      return "NoHistNv";
    case Ground::kNoFdata:
      return "NoFdata";
    case Ground::kNoMpsCode:
      return "NoMpsCode";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn of
  // a Ground left out above.
  return "Unknown";
}

DeviceState OnGround(DeviceState sound, Ground ground) {
  switch (ground) {
    case Ground::kSound:
      return sound;
    case Ground::kFresh:
      for (const char* path : {kFactoryDir, kTestNv, kHistNv, kFdata, kMpsCode})
        sound.Without(path);
      return sound;
    case Ground::kDamaged:
      return sound.Cut(kTestNv, 100);
    case Ground::kFullWindow:
      // Characters 0 to 179 come from AllResults('P') and the rest from DefaultRecord();
      // substr(180) throws if that record is shorter.
      return sound.File(kHistNv, FullWindow())
          .File(kTestNv, AllResults('P').substr(0, 180) + DefaultRecord().substr(180));
    case Ground::kNoTestNv:
      return sound.Without(kTestNv);
    case Ground::kNoHistNv:
      return sound.Without(kHistNv);
    case Ground::kNoFdata:
      return sound.Without(kFdata);
    case Ground::kNoMpsCode:
      return sound.Without(kMpsCode);
  }
  return sound;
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
  // The cut must follow File, which would put the whole record back.
  if (state == NvState::kDamaged)
    laid.Cut(kTestNv, kDamagedTestNvChars);
  return laid;
}

// The sales code equals the MPS code here, while BudgetState has XYZ against ABC.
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
