// SPDX-License-Identifier: Apache-2.0
// GetText with any bound, on each file of the catalogue and others, missing,
// a directory, a link loop or holding anything; the restoration of a missing
// one included.
#include "fuzz_input.h"
#include "nv.h"

using namespace trellane_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput input(data, size);
  FileState state = BaseState();
  Call call;
  call.which = Call::kGetText;
  call.path = input.Pick<std::string>({trellane_test::kTestNv, trellane_test::kHistNv,
                                       trellane_test::kFdata, trellane_test::kMpsCode,
                                       trellane_test::kOtherFile, "//efs/FactoryApp/test_nv",
                                       "/efs/imei/../FactoryApp/./test_nv",
                                       "efs/FactoryApp/hist_nv", trellane_test::kSalesCode});
  const std::string file = trellane_test::OsPath(call.path);
  state[file] = input.File(400);
  // The restorations read these.
  if (file != trellane_test::kHistNv)
    state[trellane_test::kHistNv] = input.File(200);
  state[trellane_test::kSalesCode] = input.File(8);
  if (input.Flag())
    state[trellane_test::kImeiDir].kind = Node::kMissing;
  // Any negative bound; a positive one as large as a buffer may reasonably be.
  const int bound = input.Number(0, 400);
  call.number = bound < 0 ? bound : bound % 4097;
  call.null_buffer = input.Flag();
  RunChecked(state, call, input.UartLevel());
  return 0;
}
