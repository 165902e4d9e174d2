// SPDX-License-Identifier: Apache-2.0
// The four Fdata operations on any stored Fdata, with any index, value and text.
#include "fuzz_input.h"
#include "nv.h"

using namespace trellane_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  FileState state = BaseState();
  state[trellane_test::kFdata] = input.File(12);
  Call call;
  call.which =
      input.Pick({Call::kGetFdata, Call::kSetFdata, Call::kGetFullFdata, Call::kSetFullFdata});
  call.number = input.Number(1, 4);
  call.text = input.Text(12);
  call.null_buffer = input.Flag();
  RunChecked(state, call, input.UartLevel());
  return 0;
}
