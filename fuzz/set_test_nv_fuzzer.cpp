// SPDX-License-Identifier: Apache-2.0
// Recording a result with any item and any text, over any Test NV and a
// History NV that is either whole entries (which it must stay) or anything.
#include "fuzz_input.h"
#include "nv.h"

using namespace trellane_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  FileState state = BaseState();
  state[trellane_test::kTestNv] = input.File(300);
  Node& history = state[trellane_test::kHistNv];
  if (input.Flag()) {
    history = input.File(200);
  } else {
    history.kind = Node::kFile;
    for (int entries = input.Between(0, 60); entries > 0; --entries) {
      const std::string result = input.Text(1);
      history.bytes += trellane_test::Entry(input.Between(0, 99), result.empty() ? 'P' : result[0]);
    }
  }
  Call call;
  call.which = Call::kSetTestNV;
  call.number = input.Number(0, 99);
  call.text = input.Text(16);
  RunChecked(state, call, input.UartLevel());
  return 0;
}
