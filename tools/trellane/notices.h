// SPDX-License-Identifier: Apache-2.0
// The captured messages a user must know of, in the tool's words: each
// matched on its text in src/diag/messages.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "capture.h"

namespace trellane_tool {

// What a user must know of the library's messages, in the tool's words: a
// repair, a restoration, a failure.
struct Notice {
  std::string text;
  bool read_failed;     // the library's read of a file failed: no answer can stand on it
  bool repair = false;  // a file restored or rebuilt
};

// Whether text is a message of the library's format (one of
// src/diag/messages.h's, so that a change of its text there changes what is
// matched here), with what its conversions stand for in *fields: a %s the
// characters up to the one that follows it in the format, a %d a number.
bool MatchesFormat(std::string_view format, std::string_view text,
                   std::vector<std::string>* fields);

// From here on the Test NV's rebuild is said as the record a reading
// command answers from: it read the record again after the rebuild.
void SayAnsweredFromRebuild();

// The notices of these messages in their order, each once.
std::vector<Notice> Notices(const std::vector<Message>& messages);

// The notices with each text kept at its first place only: that one failed
// a read when any of its repeats did.
std::vector<Notice> EachOnce(std::vector<Notice> notices);

}  // namespace trellane_tool
