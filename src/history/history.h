// The History NV: the rolling window of the last 60 recorded results. It
// knows restore, store and diag.
#pragma once

namespace trellane::history {

// Appends entry after the stored text, dropping the oldest entries as the
// 180-character window needs. A give-up of the write is silent and final.
void AppendToHistory(const char* entry);

}  // namespace trellane::history
