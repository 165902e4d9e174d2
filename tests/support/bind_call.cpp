// SPDX-License-Identifier: Apache-2.0
#include "bind_call.h"

#include <cstdlib>
#include <cstring>

#include "exports.h"
#include "trellane.h"

namespace trellane_test {

// The returned lambdas copy the strings and numbers but hold buffer as a bare pointer, so it must
// outlive them. Only setfullfdata compares size; for the other calls the caller has to provide
// enough room.
std::function<void()> BindCall(const std::vector<std::string>& args, char* buffer, size_t size) {
  if (args.empty())
    return {};
  const ExportForm* form = FormOfWord(args[0]);
  // The count leaves out the export's own word: a form with 2 arguments needs three entries, as in
  // settestnv 12 p.
  if (form == nullptr || args.size() != static_cast<size_t>(form->arguments) + 1)
    return {};
  // Numbers are converted here, so that the bound call does nothing but call.
  const std::string a = args.size() > 1 ? args[1] : "";
  const std::string b = args.size() > 2 ? args[2] : "";
  // Converted even when a is a path or a text; those cases do not use number.
  const int number = atoi(a.c_str());
  switch (form->which) {
    case Exports::kSetTextToFilenVerify:
      return [=] { SetTextToFilenVerify(a.c_str(), b.c_str(), buffer); };
    case Exports::kGetText: {
      const int bound = atoi(b.c_str());
      return [=] { GetText(a.c_str(), bound, buffer); };
    }
    case Exports::kRecoverTestNVByUsingHistNV:
      return [] { RecoverTestNVByUsingHistNV(); };
    case Exports::kGetTestNV:
      return [=] { GetTestNV(number, buffer); };
    case Exports::kGetFullTestNV:
      return [=] { GetFullTestNV(buffer); };
    case Exports::kSupportExpandedNV:
      return [=] { buffer[0] = static_cast<char>('0' + supportExpandedNV()), buffer[1] = '\0'; };
    case Exports::kSetTestNV:
      // A plain [=] copy of the const b would stay const even in a mutable lambda, so text is a
      // separate writable copy. Changes made to it last into a second run of the same function.
      return [=, text = b]() mutable { SetTestNV(number, text.data(), buffer); };
    case Exports::kSetFullTestNV:
      return [=] { SetFullTestNV(a.c_str()); };
    case Exports::kInitTestNVFiles:
      return [] { InitTestNVFiles(); };
    case Exports::kAppendHistory:
      return [=] { AppendHistory(a.c_str()); };
    case Exports::kGetFullHistNv:
      return [=] { GetFullHistNv(buffer); };
    case Exports::kDelHistNv:
      return [=] { DelHistNv(buffer); };
    case Exports::kGetFdata:
      return [=] { GetFdata(number, buffer); };
    case Exports::kSetFdata:
      return [=] { SetFdata(number, b.c_str(), buffer); };
    case Exports::kGetFullFdata:
      return [=] { GetFullFdata(buffer); };
    case Exports::kSetFullFdata:
      // SetFullFdata echoes into its own text: the buffer is that text.
      if (a.size() >= size)
        return {};
      // Copied with its NUL while binding, so the buffer must not be refilled before the run. With
      // size 4096 the longest accepted text has 4095 characters.
      memcpy(buffer, a.c_str(), a.size() + 1);
      return [=] { SetFullFdata(buffer); };
    case Exports::kLogPrintUart:
      return [=] { LogPrintUart("%s", a.c_str()); };
    case Exports::kGetLogLevel:
      return [=] { buffer[0] = static_cast<char>('0' + GetLogLevel()), buffer[1] = '\0'; };
  }
  // Each case above returns, so only a value without a case gets here.
  return {};
}

std::string CallUsage() {
  std::string usage;
  // The index runs over the table itself, which therefore needs at least kExports entries.
  for (int i = 0; i < Exports::kExports; ++i) {
    const ExportForm& form = ExportForms()[i];
    usage += std::string("usage: trellane_drive ") + form.word + " " + form.usage + "\n";
  }
  return usage;
}

}  // namespace trellane_test
