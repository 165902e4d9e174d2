// SPDX-License-Identifier: Apache-2.0
// What a device holds before a test's call, and the one builder that lays it
// out in a device root. A state starts from Bare() (or Empty()) and adds or
// takes away; each harness's grounds are such states, and those that more
// than one harness shares are named here.
#pragma once

#include <map>
#include <string>

#include "device_root.h"

namespace trellane_test {

class DeviceState {
 public:
  // Nothing but the root's /efs.
  static DeviceState Empty();
  // /efs/imei and the sales code holding sales_code: no factory directory yet.
  static DeviceState Bare(const std::string& sales_code);

  // Each of these puts its own thing at path, in place of what the state had
  // there; parent directories are made as it is laid.
  DeviceState& Dir(const std::string& path);
  DeviceState& File(const std::string& path, const std::string& bytes);
  DeviceState& Link(const std::string& path, const std::string& target);
  DeviceState& Fifo(const std::string& path);
  // Nothing at path, not even what a new root has there (/efs).
  DeviceState& Gone(const std::string& path);
  // Nothing of the state's at path.
  DeviceState& Without(const std::string& path);
  // The file at path cut to its first `chars` characters.
  DeviceState& Cut(const std::string& path, size_t chars);

  // Makes root hold the state, parents first, over what a new root holds.
  void Lay(const DeviceRoot& root) const;

 private:
  struct Entry {
    enum Kind { kDir, kFile, kLink, kFifo, kGone } kind;
    std::string bytes;  // a file's, or a link's target
  };
  std::map<std::string, Entry> entries_;
};

// The grounds of the fault matrix and the crash points: their own sound state
// (the factory directory and its files), or one thing off it.
enum class Ground {
  kSound,
  kFresh,       // /efs/imei and the sales code alone: nothing made yet
  kDamaged,     // the Test NV cut to 100 characters
  kFullWindow,  // the History NV a full window (FullWindow()), the record holding its results
  kNoTestNv,    // each of these: that one file missing
  kNoHistNv,
  kNoFdata,
  kNoMpsCode,
};
const char* GroundName(Ground ground);  // "Sound", "NoTestNv"...
DeviceState OnGround(DeviceState sound, Ground ground);

// The states of the syscall budget, the heap test and the link-out test.
enum class NvState {
  kSound,    // every file there and whole; the History NV holds its full 60 entries
  kMissing,  // none of the files the library keeps, nor /efs/FactoryApp, which it makes
  kDamaged,  // as sound, but the Test NV is cut to 200 characters
};
inline constexpr NvState kNvStates[] = {NvState::kSound, NvState::kMissing, NvState::kDamaged};
const char* StateName(NvState state);
inline constexpr size_t kDamagedTestNvChars = 200;
// /efs/imei and the sales code are there in every state.
DeviceState BudgetState(NvState state);

// The state TraceOnEfs lays out (strace.h): /efs/imei and a sales code "ABC";
// when sound, also the default Test NV, a History NV of 05P, the Fdata N0NN
// and the MPS code ABC.
DeviceState TracedState(bool sound);

}  // namespace trellane_test
