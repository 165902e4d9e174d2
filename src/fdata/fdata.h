// SPDX-License-Identifier: Apache-2.0
// The Fdata: four flag characters, each with its default in "N0NN". It knows
// restore, store and diag.
#pragma once

#include "store/store.h"

namespace trellane::fdata {

// Reads the Fdata into flags (5 bytes), restored when it is not there. A text
// read shorter than four flags (a restoration or a write cut short) is
// reported with its length and completed position by position from the
// defaults, and, with write_back, stored so completed.
store::ReadOutcome LoadFdata(char* flags, bool write_back);

}  // namespace trellane::fdata
