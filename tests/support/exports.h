// SPDX-License-Identifier: Apache-2.0
// The library's exported calls, listed once for every harness: the names the
// tables and failure messages print, the drive's command words (bind_call.h) and
// the checker's calls (call_checker.h).
#pragma once

#include <string>

namespace trellane_test {

struct Exports {
  // In this order the soak draws them: a seed repeats a run only while it stays.
  enum Export {
    kSetTextToFilenVerify,
    kGetText,
    kRecoverTestNVByUsingHistNV,
    kGetTestNV,
    kGetFullTestNV,
    kSetTestNV,
    kSetFullTestNV,
    kInitTestNVFiles,
    kAppendHistory,
    kGetFullHistNv,
    kDelHistNv,
    kGetFdata,
    kSetFdata,
    kGetFullFdata,
    kSetFullFdata,
    kSupportExpandedNV,
    kLogPrintUart,  // with the format "%s" and text
    kGetLogLevel,   // with "ro.debug_level" set to text
  };
  static constexpr int kExports = kGetLogLevel + 1;
};

struct ExportForm {
  Exports::Export which;
  const char* name;   // as include/trellane.h declares it
  const char* word;   // the drive's command word
  int arguments;      // the drive's arguments after the word
  const char* usage;  // their names, for the drive's usage
};

// Every export, in the order of Exports::Export.
const ExportForm* ExportForms();
const ExportForm& FormOf(Exports::Export which);
// The export whose drive word is `word`; nullptr when none is.
const ExportForm* FormOfWord(const std::string& word);
const char* ExportName(Exports::Export which);

}  // namespace trellane_test
