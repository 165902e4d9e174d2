// SPDX-License-Identifier: Apache-2.0
// The Fdata's commands: fdata, fdata get, fdata set and fdata set-all.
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

// Builds the actions that read and change the Fdata. Arguments are checked when an action is
// built, and a bad one fills the refusal and yields nullptr; the returned lambda does the work
// later, on a Run. The two writers put the Fdata through CheckFiles, call the library and then
// read back, so the exit status rests on what reads back, not on the call.
Action Fdata(const Args&, UsageError*) {
  return [](Run& run) {
    const std::string fdata = ReadFdataText().value_or("");
    run.result = FdataJson(fdata);
    run.text = FdataView(fdata);
    return kExitOk;
  };
}

Action FdataGet(const Args& args, UsageError* refusal) {
  int index = 0;
  if (!ParseNumber(args[0], "N", 1, kFlags, &index, refusal))
    return nullptr;
  return [index](Run& run) {
    char buffer[TRELLANE_FDATA_SIZE] = "";
    GetFdata(index, buffer);
    return PutOne(run, "index", index, "flag", buffer);
  };
}

// fdata set N FLAG, or fdata set N --raw TEXT: TEXT reaches the library as given.
Action FdataSet(const Args& args, UsageError* refusal) {
  int index = 0;
  if (!ParseNumber(args[0], "N", 1, kFlags, &index, refusal) ||
      (args.size() > 1 && !RequireText(args[1], "FLAG", 1, refusal))) {
    if (args.size() > 1 && args[1].size() > 1)
      refusal->message = "FLAG must be one character, not " + Quoted(args[1]) +
                         "; --raw TEXT hands any text to the library";
    return nullptr;
  }
  // Without FLAG this stays empty, and ArgumentOrRaw demands --raw when the action runs, since the
  // options arrive with the Run.
  const std::optional<std::string> given =
      args.size() > 1 ? std::optional<std::string>(args[1]) : std::nullopt;
  return [index, given](Run& run) {
    int status = kExitOk;
    const std::optional<std::string> flag =
        ArgumentOrRaw(run, given, "FLAG", "trellane fdata set [OPTIONS] N FLAG", &status);
    if (!flag.has_value() || (status = CheckFiles(run, {kFdataPath})) != kExitOk)
      return status;
    char out[TRELLANE_RESULT_SIZE] = "";
    SetFdata(index, flag->c_str(), out);
    const std::string stored = ReadBack([index] {
      char buffer[TRELLANE_FDATA_SIZE] = "";
      GetFdata(index, buffer);
      return std::string(buffer);
    });
    // The first character alone is expected back: --raw AB is confirmed when A is stored. An empty
    // TEXT gives a null character here, which ConfirmOne reports as no effect.
    return ConfirmOne(run, "flag", "index", index, "flag", out, stored.c_str(), flag->c_str()[0]);
  };
}

Action FdataSetAll(const Args& args, UsageError* refusal) {
  if (!RequireText(args[0], "TEXT", kFdataChars, refusal))
    return nullptr;
  return [text = args[0]](Run& run) {
    if (CheckFiles(run, {kFdataPath}) != kExitOk)
      return kExitNoEffect;
    // The captured text must stay whole for the comparison below, so the library gets a copy.
    std::string flags = text;  // the library cuts its argument to what it stored
    SetFullFdata(flags.data());
    const std::optional<std::string> fdata = ReadBack(ReadFdataText);
    if (fdata.has_value())
      run.result["fdata"] = FdataJson(*fdata);
    // A prefix is enough, as TEXT may be shorter than the Fdata: ABC passes against ABCNN, but not
    // against AB.
    if (!fdata.has_value() || !StartsWith(*fdata, text))
      return NoEffect(run, "the Fdata does not read back starting with " + Quoted(text));
    run.text = FdataView(*fdata);
    return kExitOk;
  };
}

}  // namespace actions
}  // namespace trellane_tool
