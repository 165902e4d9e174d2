// SPDX-License-Identifier: Apache-2.0
// The History NV: the rolling window of the last kHistNvEntries recorded results. It
// knows restore, store and diag.
#pragma once

namespace trellane::history {

// Appends entry after the stored text, dropping the oldest entries as the
// window of kHistNvChars characters needs. A give-up of the write is silent and final.
void AppendToHistory(const char* entry);

}  // namespace trellane::history
