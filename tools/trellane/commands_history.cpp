// SPDX-License-Identifier: Apache-2.0
// The History NV's commands: history, history append and history clear.
#include <cctype>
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

namespace {

// One entry as the library writes it: an item's two digits, 01 to 99, and a
// result character.
bool IsEntry(const std::string& text) {
  // For example, 07p passes, 00P fails on its item and 7P on its length. The length test comes
  // first, so the indexing after it stays in range.
  return text.size() == 3 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9' &&
         text.compare(0, 2, "00") != 0 && strchr(kResults, text[2]) != nullptr;
}

}  // namespace

// A History NV that does not read is shown as an empty one, and the command still exits with
// kExitOk.
Action History(const Args&, UsageError*) {
  return [](Run& run) {
    const std::string history = ReadHistoryText().value_or("");
    run.result = HistoryJson(history);
    run.text = HistoryView(history);
    return kExitOk;
  };
}

// history append ENTRY, or history append --raw TEXT: TEXT reaches the library as given.
Action HistoryAppend(const Args& args, UsageError* refusal) {
  // With no ENTRY there is nothing to judge yet; ArgumentOrRaw asks for --raw when the action
  // runs. Raw text skips both this test and the upper-casing below.
  if (!args.empty() && !IsEntry(args[0])) {
    refusal->message =
        "ENTRY must be an item's two digits, 01 to 99, and its result, P, F or N "
        "(either case), not " +
        Quoted(args[0]) + "; --raw TEXT appends any text";
    return nullptr;
  }
  std::optional<std::string> given;
  if (!args.empty()) {
    given = args[0];
    (*given)[2] = static_cast<char>(toupper((*given)[2]));  // stored as record stores it
  }
  return [given](Run& run) {
    int status = kExitOk;
    const std::optional<std::string> entry =
        ArgumentOrRaw(run, given, "ENTRY", "trellane history append [OPTIONS] ENTRY", &status);
    // Whichever step fails has set status: ArgumentOrRaw when there is no entry, CheckFiles
    // otherwise. The History NV is not touched in either case.
    if (!entry.has_value() || (status = CheckFiles(run, {kHistNvPath})) != kExitOk)
      return status;
    AppendHistory(entry->c_str());
    const std::optional<std::string> history = ReadBack(ReadHistoryText);
    if (history.has_value())
      run.result["history"] = HistoryJson(*history);
    // The size test must come before the subtraction, which would wrap around for an entry longer
    // than the history and make compare throw. With history 01P02F and entry 02F, the 3 characters
    // from position 3 are compared.
    if (!history.has_value() || history->size() < entry->size() ||
        history->compare(history->size() - entry->size(), entry->size(), *entry) != 0)
      return NoEffect(run, "the History NV does not read back ending with " + Quoted(*entry));
    run.text = HistoryView(*history);
    return kExitOk;
  };
}

// Success means that the History NV reads and is empty. One that does not read at all counts as a
// failure, and what the library puts in out is not consulted.
Action HistoryClear(const Args&, UsageError*) {
  return [](Run& run) {
    if (CheckFiles(run, {kHistNvPath}) != kExitOk)
      return kExitNoEffect;
    char out[TRELLANE_RESULT_SIZE] = "";
    DelHistNv(out);
    const std::optional<std::string> history = ReadBack(ReadHistoryText);
    if (history.has_value())
      run.result["history"] = HistoryJson(*history);
    if (!history.has_value() || !history->empty())
      return NoEffect(run, "the History NV does not read back empty");
    run.text = HistoryView(*history);
    return kExitOk;
  };
}

}  // namespace actions
}  // namespace trellane_tool
