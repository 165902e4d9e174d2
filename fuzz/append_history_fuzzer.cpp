// SPDX-License-Identifier: Apache-2.0
// AppendHistory with any entry over any History NV.
#include "fuzz_input.h"
#include "nv.h"

using namespace trellane_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  FileState state = BaseState();
  state[trellane_test::kHistNv] = input.File(250);
  Call call;
  call.which = Call::kAppendHistory;
  call.text = input.Text(200);
  RunChecked(state, call, input.UartLevel());
  return 0;
}
