// SPDX-License-Identifier: Apache-2.0
#include "exports.h"

namespace trellane_test {
namespace {

using E = Exports;

// A row's position is its lookup key, because FormOf indexes with the enum value and never
// searches. The array length is fixed at kExports, so a surplus row does not compile, while a
// forgotten one leaves zeroed rows at the end whose which is 0, and InExportOrder rejects those.
constexpr ExportForm kForms[E::kExports] = {
    {E::kSetTextToFilenVerify, "SetTextToFilenVerify", "write", 2, "PATH TEXT"},
    {E::kGetText, "GetText", "gettext", 2, "PATH BOUND"},
    {E::kRecoverTestNVByUsingHistNV, "RecoverTestNVByUsingHistNV", "recover", 0, ""},
    {E::kGetTestNV, "GetTestNV", "gettestnv", 1, "ITEM"},
    {E::kGetFullTestNV, "GetFullTestNV", "getfulltestnv", 0, ""},
    {E::kSetTestNV, "SetTestNV", "settestnv", 2, "ITEM TEXT"},
    {E::kSetFullTestNV, "SetFullTestNV", "setfulltestnv", 1, "REC"},
    {E::kInitTestNVFiles, "InitTestNVFiles", "init", 0, ""},
    {E::kAppendHistory, "AppendHistory", "append", 1, "ENTRY"},
    {E::kGetFullHistNv, "GetFullHistNv", "gethist", 0, ""},
    {E::kDelHistNv, "DelHistNv", "delhist", 0, ""},
    {E::kGetFdata, "GetFdata", "getfdata", 1, "INDEX"},
    {E::kSetFdata, "SetFdata", "setfdata", 2, "INDEX V"},
    {E::kGetFullFdata, "GetFullFdata", "getfullfdata", 0, ""},
    {E::kSetFullFdata, "SetFullFdata", "setfullfdata", 1, "TEXT"},
    {E::kSupportExpandedNV, "supportExpandedNV", "expanded", 0, ""},
    {E::kLogPrintUart, "LogPrintUart", "uart", 1, "TEXT"},
    {E::kGetLogLevel, "GetLogLevel", "loglevel", 0, ""},
};

// Runs at compile time: two swapped rows, say 3 and 4, stop at i = 3 because kForms[3].which is 4.
constexpr bool InExportOrder() {
  for (int i = 0; i < E::kExports; ++i) {
    if (kForms[i].which != i)
      return false;
  }
  return true;
}
static_assert(InExportOrder(), "the forms are listed in the order of Exports::Export");

}  // namespace

const ExportForm* ExportForms() {
  return kForms;
}

// The index is unchecked: which must be below kExports, which is itself one past the last row.
const ExportForm& FormOf(Exports::Export which) {
  return kForms[which];
}

// Compares whole words, case included, so "gettext" finds kForms[1] and "GetText" finds nothing.
const ExportForm* FormOfWord(const std::string& word) {
  for (const ExportForm& form : kForms) {
    if (word == form.word)
      return &form;
  }
  return nullptr;
}

const char* ExportName(Exports::Export which) {
  return FormOf(which).name;
}

}  // namespace trellane_test
