// SPDX-License-Identifier: Apache-2.0
#include "notices.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "diag/messages.h"
#include "nv_view.h"
#include "store/catalogue.h"

namespace trellane_tool {
namespace {

// Turns captured library messages into the short notices a user sees. Notices passes its messages
// through Folded and offers each to ToNotice, which tries the library's known formats in turn and
// drops what fits none; EachOnce then joins notices of equal wording. The flag here is the only
// state kept between calls: SayAnsweredFromRebuild sets it and nothing clears it, so it must be
// set before Notices runs to change how a Test NV repair is worded.
bool answered_from_rebuild = false;

// Whether text starts with the fixed lead of a library message, and what follows it.
bool AfterLead(const std::string& text, std::string_view format, std::string* rest) {
  const std::string_view start = trellane::diag::LeadOf(format);
  // A text shorter than the lead compares unequal. *rest is left alone then, so ToNotice can try
  // one lead after another with the same string.
  if (text.compare(0, start.size(), start) != 0)
    return false;
  *rest = text.substr(start.size());
  return true;
}

// "OPERATION: CALL(PATH) failed: ERROR", the library's report of a failed
// call, as "cannot CALL PATH: ERROR"; read_failed for a read of GetText's.
bool OsFailure(const std::string& text, Notice* notice) {
  // Each search starts from the last hit, and find from npos gives npos again, so the checks can
  // wait until all three are done. In "OP: open(/a) failed: E" the hits are 2, 8 and 11.
  const size_t colon = text.find(": ");
  const size_t open = text.find('(', colon);
  const size_t close = text.find(") failed: ", open);
  if (colon == std::string::npos || open == std::string::npos || close == std::string::npos ||
      text.find(' ', colon + 2) < open)
    return false;
  const std::string operation = text.substr(0, colon);
  const std::string call = text.substr(colon + 2, open - colon - 2);
  const std::string path = text.substr(open + 1, close - open - 1);
  // The 10 characters skipped are those of ") failed: ".
  const std::string error = text.substr(close + 10);
  notice->text = "cannot " + call + " " + Printable(path) + ": " + error;
  notice->read_failed =
      operation == trellane::diag::kReadOperation && (call == "open" || call == "read");
  return true;
}

bool ToNotice(const Message& message, Notice* notice) {
  const std::string text = WithoutLineEnd(message.text);
  std::string rest;
  // Set before any test, as read_failed has no default and only OsFailure assigns it later.
  notice->read_failed = false;
  notice->repair = false;
  int length = 0;
  std::vector<std::string> fields;
  // The specific formats come first; OsFailure, which takes any text of its shape, gets only what
  // they leave.
  if (AfterLead(text, trellane::diag::kRestoring, &rest)) {
    // The library says this of any path that does not open; only its own
    // files have a default to be restored with.
    if (trellane::catalogue::FindNvFile(rest.c_str()) == nullptr)
      return false;
    notice->text = "restored " + Printable(rest) + ", which was missing";
    notice->repair = true;
  } else if (sscanf(text.c_str(), trellane::diag::kTestNvLength, &length) == 1) {
    notice->text =
        "the Test NV was " + std::to_string(length) + " characters long, not " +
        std::to_string(trellane::catalogue::kTestNvChars) +
        (answered_from_rebuild ? ": rebuilt from the History NV; answering from the rebuilt record"
                               : ": rebuilding it from the History NV");
    notice->repair = true;
  } else if (sscanf(text.c_str(), trellane::diag::kFdataLength, &length) == 1) {
    notice->text = "the Fdata held " + std::to_string(length) + " of " + std::to_string(kFlags) +
                   " flags: completed with its defaults";
    notice->repair = true;
  } else if (AfterLead(text, trellane::diag::kWriteNotOpened, &rest)) {
    notice->text = "cannot open " + Printable(rest) + " for writing";
  } else if (MatchesFormat(trellane::diag::kWriteShort, text, &fields) ||
             (MatchesFormat(trellane::diag::kEntryWriteShort, text, &fields) &&
              fields[0] == trellane::diag::kRecordOperation)) {
    // The path, the length wanted and the length written; a record's names its operation first.
    const bool record = fields.size() == 4;
    const std::string& path = fields[record ? 1 : 0];
    const int wanted = atoi(fields[record ? 3 : 1].c_str());
    const int written = atoi(fields[2].c_str());
    // A negative count is told as a write that failed outright; zero is still told as 0 of the
    // bytes wanted.
    notice->text = written < 0 ? "cannot write " + Printable(path)
                               : "wrote " + std::to_string(written) + " of " +
                                     std::to_string(wanted) + " bytes to " + Printable(path);
  } else if (AfterLead(text, trellane::diag::kFsyncFailed, &rest)) {
    const size_t open = rest.find('(');
    // Of a rest such as "x(abc)" only "abc" is kept: the count, 6 - 1 - 2 = 3, leaves out the last
    // character as well.
    notice->text =
        "a write may not have reached storage: fsync: " +
        (open == std::string::npos ? rest : rest.substr(open + 1, rest.size() - open - 2));
  } else if (AfterLead(text, trellane::diag::kNoSalesCode, &rest)) {
    notice->text = "no sales code in " + Printable(rest) + ": the MPS code is restored empty";
  } else {
    return OsFailure(text, notice);
  }
  return true;
}

}  // namespace

// Walks format and text side by side: literal characters must agree, and each conversion takes a
// run of text into *fields, numbers still as text. "wrote %d to %s" against "wrote -1 to /a" gives
// "-1" and "/a". After a false, *fields may hold the values taken before the mismatch.
bool MatchesFormat(std::string_view format, std::string_view text,
                   std::vector<std::string>* fields) {
  fields->clear();
  size_t at = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      if (at >= text.size() || text[at] != format[i])
        return false;
      ++at;
      continue;
    }
    const size_t conversion = format.find_first_of("sd", i + 1);
    if (conversion == std::string_view::npos)
      return false;
    const size_t start = at;
    if (format[conversion] == 'd') {
      at += at < text.size() && text[at] == '-' ? 1 : 0;
      const size_t digits = at;
      while (at < text.size() && text[at] >= '0' && text[at] <= '9')
        ++at;
      if (at == digits)
        return false;
    } else {
      // A text runs to the character that follows it in the format.
      const size_t end =
          conversion + 1 < format.size() ? text.find(format[conversion + 1], at) : text.size();
      // An empty text is refused, and a value that itself holds the following character is cut at
      // its first occurrence.
      if (end == std::string_view::npos || end == at)
        return false;
      at = end;
    }
    fields->emplace_back(text.substr(start, at - start));
    i = conversion;
  }
  return true;
}

void SayAnsweredFromRebuild() {
  answered_from_rebuild = true;
}

std::vector<Notice> Notices(const std::vector<Message>& messages) {
  std::vector<Notice> notices;
  for (const Message& message : Folded(messages)) {
    Notice notice;
    if (ToNotice(message, &notice))
      notices.push_back(std::move(notice));
  }
  return EachOnce(std::move(notices));
}

std::vector<Notice> EachOnce(std::vector<Notice> notices) {
  std::vector<Notice> once;
  for (Notice& notice : notices) {
    bool seen = false;
    for (Notice& earlier : once) {
      // The tool's wording is compared, so different library messages that read the same to a user
      // become one notice.
      if (earlier.text == notice.text) {
        seen = true;
        earlier.read_failed = earlier.read_failed || notice.read_failed;
        earlier.repair = earlier.repair || notice.repair;
      }
    }
    // The move waits until the scan is over, as the comparisons read notice.text.
    if (!seen)
      once.push_back(std::move(notice));
  }
  return once;
}

}  // namespace trellane_tool
