// SPDX-License-Identifier: Apache-2.0
// The sizes of callers' buffers and the version are part of the ABI, though no
// symbol carries them: a daemon built against one header passes buffers of
// these sizes to every later library of the same soname. Changing any of them
// is a new major version: the soname (libtrellane.so.N), TRELLANE_VERSION_MAJOR
// in the header, which CMake's project version and the tool read, and the
// module in Android.bp. Then change the pin here.
#include "trellane.h"

static_assert(TRELLANE_TEST_NV_SIZE == 271, "GetTestNV's and GetFullTestNV's buffer");
static_assert(TRELLANE_HIST_NV_SIZE == 181, "GetFullHistNv's buffer");
static_assert(TRELLANE_FDATA_SIZE == 5, "GetFdata's and GetFullFdata's buffer");
static_assert(TRELLANE_SET_OUT_SIZE == 2, "SetTestNV's and SetFdata's out");
static_assert(TRELLANE_RESULT_SIZE == TRELLANE_SET_OUT_SIZE, "the out's earlier name");
static_assert(TRELLANE_VERSION_MAJOR == 1, "the soname's number: libtrellane.so.1");
