// SPDX-License-Identifier: Apache-2.0
// The Test NV's default record and its rebuild from the History NV, which the
// restoration, the Test NV's recovery and its reset share.
#pragma once

#include <cstddef>

#include "store/catalogue.h"

namespace trellane::restore {

// The default Test NV record, 01N02N...90N, built afresh by BuildDefaultRecord.
extern char gDefaultTestNV[catalogue::kTestNvChars + 1];
void BuildDefaultRecord();

// Forms one entry, the item number with two digits and the result character.
void FormatEntry(char* out, size_t size, int item, char result);

// The record a rebuild writes, into record (271 bytes): the default record
// with the History NV's entries replayed, oldest first. False, with nothing
// built, when the History NV read failed.
bool BuildReplayedRecord(char* record);

}  // namespace trellane::restore
