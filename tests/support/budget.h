// What the syscall budget and the heap test run: every exported call, each in
// three states of the files.
#pragma once

#include <string>
#include <vector>

#include "device_root.h"

namespace trellane_test {

enum class NvState {
  kSound,    // every file there and whole; the History NV holds its full 60 entries
  kMissing,  // none of the files the library keeps, nor /efs/FactoryApp, which it makes
  kDamaged,  // as sound, but the Test NV is cut to 200 characters
};
inline constexpr NvState kNvStates[] = {NvState::kSound, NvState::kMissing, NvState::kDamaged};
const char* StateName(NvState state);

// The sound files' contents.
std::string SoundTestNv();
std::string SoundHistNv();
inline constexpr char kSoundFdata[] = "N0NN";
inline constexpr char kSoundMpsCode[] = "ABC";
inline constexpr char kSalesCodeText[] = "XYZ";
inline constexpr size_t kDamagedTestNvChars = 200;

// Lays out the state under root: /efs/imei and the sales code are there in every state.
void LayState(const DeviceRoot& root, NvState state);

// Every exported call, as BindCall takes it, with the arguments it is run with.
const std::vector<std::vector<std::string>>& BudgetCalls();
// The call's words joined by spaces, as the tables name it.
std::string CallTitle(const std::vector<std::string>& call);
// A title as a test name: letters and digits, others as '_'.
std::string CaseName(const std::string& title);

}  // namespace trellane_test
