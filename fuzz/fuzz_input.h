// SPDX-License-Identifier: Apache-2.0
// What every fuzz target shares: reading an input as the state of the files
// and the arguments of one call, and running that call checked.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "call_checker.h"
#include "nv_model.h"

namespace trellane_fuzz {

using trellane_test::Call;
using trellane_test::FileState;
using trellane_test::Node;

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size) : provider_(data, size) {}

  // Missing, a directory, a link loop (there, but it does not open), or a
  // file of at most `most` bytes, NULs among them.
  Node File(size_t most);
  // A caller's text: at most `most` characters, ending at the first NUL.
  std::string Text(size_t most);
  // Mostly near the valid range [low, high], sometimes any int at all.
  int Number(int low, int high);
  int Between(int low, int high) { return provider_.ConsumeIntegralInRange<int>(low, high); }
  // gPrintLogLevel for the call, 0 to 3.
  unsigned UartLevel();
  bool Flag() { return provider_.ConsumeBool(); }
  template <typename T>
  T Pick(std::initializer_list<const T> choices) {
    return provider_.PickValueInArray(choices);
  }

 private:
  FuzzedDataProvider provider_;
};

// /efs with its factory and imei directories, and a sales code.
FileState BaseState();

// Runs call in a fresh sysroot on tmpfs that holds state, and aborts, after
// printing what differed, when the library and the model disagree or an
// invariant of the writes breaks.
void RunChecked(const FileState& state, const Call& call, unsigned uart_level);

}  // namespace trellane_fuzz
