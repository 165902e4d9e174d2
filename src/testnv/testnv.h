// SPDX-License-Identifier: Apache-2.0
// The Test NV: 90 entries of 3 characters, rebuilt from the History NV
// whenever a read finds it of the wrong length. It knows history, restore,
// store and diag.
#pragma once

#include <cstddef>

#include "store/store.h"

namespace trellane::testnv {

// Reads the Test NV into buffer (271 bytes) with the length test. A missing
// file is restored instead and not tested; a failed read is not tested
// either, since its text says nothing about the record. After a rebuild
// buffer still holds the text as read.
store::ReadOutcome LoadTestNV(char* buffer);

// The length test of a Test NV text read with a bound: a text of fewer than
// `judged` characters shows a damaged record, which is reported, a state dump
// requested and the file rebuilt from the History NV.
void CheckTestNVLength(const char* text, size_t judged);

}  // namespace trellane::testnv
