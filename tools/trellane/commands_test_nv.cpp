// SPDX-License-Identifier: Apache-2.0
// The Test NV's commands: show, get, record, reset, set-all and recover.
// Each that writes reads the value back through the library to confirm it
// took effect.
#include <cstring>
#include <optional>
#include <string>

#include "commands_shared.h"
#include "nv_read.h"
#include "nv_view.h"
#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_tool {
namespace actions {

using namespace trellane::catalogue;

// Builds the actions that show, change and rebuild the Test NV. Show and Get read it through
// Settled, since a load that fails the length test rebuilds the record yet answers from the old
// text. The writers run CheckFiles on both the Test NV and the History NV before their first
// library call, because a read-back may itself rebuild the one from the other. Record confirms a
// single item through ReadBack and ConfirmOne, while Reset, SetAll and Recover need the whole
// record to pass CheckWholeTestNv.
Action Show(const Args&, UsageError*) {
  return [](Run& run) {
    // From here on, a file that does not read becomes empty text, and the command still exits with
    // kExitOk.
    const std::string test_nv = Settled(run, "text", ReadTestNvText).value_or("");
    const std::string history = ReadHistoryText().value_or("");
    const std::string fdata = ReadFdataText().value_or("");
    const std::string mps_code = ReadText(kMpsCodePath, kMpsCodeChars).value_or("");
    if (run.json) {
      run.result["test_nv"] = TestNvJson(test_nv);
      run.result["history"] = HistoryJson(history);
      run.result["fdata"] = FdataJson(fdata);
      run.result["mps_code"] = JsonText(mps_code);
    } else {
      run.text = TestNvGrid(test_nv, run.colour) + "\n" + HistoryView(history) + "\n" +
                 FdataView(fdata) +
                 "MPS code: " + (mps_code.empty() ? "(empty)" : Printable(mps_code)) + "\n";
    }
    return kExitOk;
  };
}

Action Get(const Args& args, UsageError* refusal) {
  int item = 0;
  if (!ParseNumber(args[0], "ITEM", 1, kTestItems, &item, refusal))
    return nullptr;
  return [item](Run& run) {
    // The optional is there to fit Settled's signature. It holds a value on each call, so an item
    // that gives nothing shows as an empty result.
    const std::string result = Settled(run, "result", [item] {
                                 char buffer[TRELLANE_TEST_NV_SIZE] = "";
                                 GetTestNV(item, buffer);
                                 return std::optional<std::string>(buffer);
                               }).value_or("");
    return PutOne(run, "item", item, "result", result.c_str());
  };
}

// record ITEM RESULT, or record ITEM --raw TEXT: TEXT reaches the library as given.
Action Record(const Args& args, UsageError* refusal) {
  int item = 0;
  if (!ParseNumber(args[0], "ITEM", 1, kTestItems, &item, refusal))
    return nullptr;
  // The test for a null character is needed because strchr also finds the terminator of kResults.
  if (args.size() > 1 &&
      (args[1].size() != 1 || args[1][0] == '\0' || strchr(kResults, args[1][0]) == nullptr)) {
    refusal->message = "RESULT must be one of P, F or N (either case), not " + Quoted(args[1]) +
                       "; --raw TEXT records any text";
    return nullptr;
  }
  const std::optional<std::string> result =
      args.size() > 1 ? std::optional<std::string>(args[1]) : std::nullopt;
  return [item, result](Run& run) {
    int status = kExitOk;
    std::optional<std::string> text =
        ArgumentOrRaw(run, result, "RESULT", "trellane record [OPTIONS] ITEM RESULT", &status);
    if (!text.has_value() || (status = CheckFiles(run, {kTestNvPath, kHistNvPath})) != kExitOk)
      return status;
    // Marked before the write, so that WriteFailedSince covers the messages of both the write and
    // the read-back. ReadBack takes its own later mark, so rebuilt tells of the read-back alone.
    const size_t since = CapturedMessages().size();
    char out[TRELLANE_RESULT_SIZE] = "";
    SetTestNV(item, text->data(), out);  // upper-cases text in place
    bool rebuilt = false;
    const std::string stored = ReadBack(
        [item] {
          char buffer[TRELLANE_TEST_NV_SIZE] = "";
          GetTestNV(item, buffer);
          return std::string(buffer);
        },
        &rebuilt);
    // Three cases: no rebuild leaves the cause empty, and ConfirmOne then words a mismatch from
    // the two values; a rebuild is explained by a failed History NV write if there was one, else
    // by what the History NV gave. The cause is used only when the stored value differs.
    const std::string cause =
        !rebuilt ? ""
        : WriteFailedSince(since, kHistNvPath)
            ? "the Test NV was rebuilt from a History NV that could not be written"
            : "the Test NV was rebuilt from the History NV, where it reads " + Quoted(stored);
    // The expected character is taken after SetTestNV has upper-cased text, so a given p is
    // compared as P.
    return ConfirmOne(run, "item", "item", item, "result", out, stored.c_str(), text->c_str()[0],
                      cause);
  };
}

// Accepts just the items listed in kResets. The argument is compared as text, so a number with a
// leading zero is refused.
Action Reset(const Args& args, UsageError* refusal) {
  const trellane::catalogue::Reset* reset = nullptr;
  for (const auto& each : kResets) {
    if (args[0] == std::to_string(each.item))
      reset = &each;
  }
  if (reset == nullptr) {
    refusal->message = "ITEM must be " + EachReset([](const auto& reset) {
                         return std::to_string(reset.item) + " (keep items 1 to " +
                                std::to_string(reset.kept) + ")";
                       }) +
                       ", not " + Quoted(args[0]);
    return nullptr;
  }
  return [item = reset->item, kept = reset->kept](Run& run) {
    if (CheckFiles(run, {kTestNvPath, kHistNvPath}) != kExitOk)
      return kExitNoEffect;
    // A writable array, not a literal, because SetTestNV changes its text in place.
    char text[] = {kResetResult, '\0'};
    char out[TRELLANE_RESULT_SIZE] = "";
    SetTestNV(item, text, out);
    int status = kExitOk;
    const std::optional<std::string> test_nv = CheckWholeTestNv(run, &status);
    // This return also guards the dereference below: a Test NV that does not read has set status.
    if (status != kExitOk)
      return status;
    // Checks the items after the kept ones, and the first that is not N ends the command. If kept
    // were 12, items 13 to kTestItems would be read; the kept items themselves are not compared
    // with their earlier values.
    for (int later = kept + 1; later <= kTestItems; ++later) {
      const std::string result = ItemResult(*test_nv, later);
      if (result != "N")
        return NoEffect(run, "item " + std::to_string(later) + " reads back as " + Quoted(result) +
                                 ", not 'N'");
    }
    run.text = "Test NV reset to N after item " + std::to_string(kept) + "\n";
    return kExitOk;
  };
}

Action SetAll(const Args& args, UsageError* refusal) {
  if (!RequireText(args[0], "RECORD", kTestNvChars, refusal))
    return nullptr;
  return [record = args[0]](Run& run) {
    if (CheckFiles(run, {kTestNvPath, kHistNvPath}) != kExitOk)
      return kExitNoEffect;
    SetFullTestNV(record.c_str());
    int status = kExitOk;
    const std::optional<std::string> test_nv = CheckWholeTestNv(run, &status);
    if (status != kExitOk)
      return status;
    // The record must be whole, but just its start is compared, so a RECORD shorter than
    // kTestNvChars can succeed whatever follows it.
    if (!StartsWith(*test_nv, record))
      return NoEffect(run, "the Test NV does not read back starting with RECORD");
    run.text = "Test NV: " + std::to_string(record.size()) + " characters written\n";
    return kExitOk;
  };
}

// The rebuild is judged by whether the Test NV then reads back whole; its items are not compared
// with the History NV. The text is set on success alone, so that it does not replace the outcome
// of a failure.
Action Recover(const Args&, UsageError*) {
  return [](Run& run) {
    if (CheckFiles(run, {kTestNvPath, kHistNvPath}) != kExitOk)
      return kExitNoEffect;
    RecoverTestNVByUsingHistNV();
    int status = kExitOk;
    CheckWholeTestNv(run, &status);
    if (status == kExitOk)
      run.text = "Test NV rebuilt from the History NV\n";
    return status;
  };
}

}  // namespace actions
}  // namespace trellane_tool
