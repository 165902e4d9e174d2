// SPDX-License-Identifier: Apache-2.0
// The Test NV load with its length test, and the rebuild that replays the
// History NV, driven by what both files hold.
#include "fuzz_input.h"
#include "nv.h"

using namespace trellane_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  FileState state = BaseState();
  state[trellane_test::kTestNv] = input.File(300);
  state[trellane_test::kHistNv] = input.File(200);
  Call call;
  call.which = input.Pick({Call::kGetFullTestNV, Call::kGetTestNV,
                           Call::kRecoverTestNVByUsingHistNV, Call::kInitTestNVFiles,
                           Call::kGetText, Call::kSetFullTestNV});
  call.number = input.Number(1, 90);
  if (call.which == Call::kGetText) {
    call.path = trellane_test::kTestNv;
    call.number = 270;
  }
  if (call.which == Call::kSetFullTestNV)
    call.text = input.Text(300);
  RunChecked(state, call, input.UartLevel());
  return 0;
}
