// SPDX-License-Identifier: Apache-2.0
// The commands on any file and on the library as a whole: init, read,
// write and log-level.
#include <optional>
#include <string>
#include <vector>

#include "commands_shared.h"
#include "nv_read.h"
#include "nv_view.h"
#include "root_choice.h"
#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_tool {
namespace actions {

using namespace trellane::catalogue;

namespace {

// Builds the actions that work on a path the user names or on the library as a whole. An empty
// path or a bad bound is refused when the action is built, while the fit under the device root is
// tested when it runs. Init and Write run CheckFiles before their first library call and judge
// success by what reads back. Read goes through Settled and Write through ReadBack, because
// loading a Test NV can set off a rebuild that leaves the first answer stale.
bool RequirePath(const std::string& path, UsageError* refusal) {
  if (path.empty())
    refusal->message = "PATH must not be empty";
  return !path.empty();
}

}  // namespace

Action Init(const Args&, UsageError*) {
  return [](Run& run) {
    if (CheckFiles(run, {kTestNvPath, kHistNvPath, kFdataPath}) != kExitOk)
      return kExitNoEffect;
    InitTestNVFiles();
    // The MPS code is seeded as the other files are (from the sales code),
    // so that no later read restores it.
    ReadText(kMpsCodePath, kMpsCodeChars);
    const std::optional<std::string> history = ReadHistoryText();
    const std::optional<std::string> fdata = ReadFdataText();
    // Both results are stored before either is judged, so a failure on one still reports the
    // other.
    if (history.has_value())
      run.result["history"] = HistoryJson(*history);
    if (fdata.has_value())
      run.result["fdata"] = FdataJson(*fdata);
    if (!history.has_value())
      return NoEffect(run, "the History NV still does not read");
    if (!fdata.has_value())
      return NoEffect(run, "the Fdata still does not read");
    int status = kExitOk;
    // The returned record is not needed: CheckWholeTestNv puts it in the result itself and changes
    // status only on failure.
    CheckWholeTestNv(run, &status);
    if (status != kExitOk)
      return status;
    run.text = "History NV, Fdata and Test NV read, the Test NV whole\n";
    return kExitOk;
  };
}

Action Read(const Args& args, UsageError* refusal) {
  // The bound when MAX is not given; ParseNumber replaces it otherwise.
  int most = static_cast<int>(kTestNvChars);
  if (!RequirePath(args[0], refusal) ||
      (args.size() > 1 && !ParseNumber(args[1], "MAX", 0, kReadMost, &most, refusal)))
    return nullptr;
  return [path = args[0], most](Run& run) {
    if (!FitsUnderRoot(path))
      return RefuseInput(run,
                         "PATH " + Quoted(path) + " is too long to reach under the device root");
    std::string why;
    if (!CopyForReading(path, static_cast<size_t>(most), &why))
      return NoEffect(run, why);
    const std::optional<std::string> text =
        Settled(run, "text", [&path, most] { return ReadText(path, most); });
    // These are filled in before the failure test, so a path that does not read still reports an
    // empty text and length 0.
    run.result["path"] = path;
    run.result["text"] = JsonText(text.value_or(""));
    run.result["length"] = static_cast<Json::UInt>(text.value_or("").size());
    if (!text.has_value())
      return NoEffect(run, path + " does not read");
    run.text = Printable(*text) + "\n";
    return kExitOk;
  };
}

Action Write(const Args& args, UsageError* refusal) {
  if (!RequirePath(args[0], refusal))
    return nullptr;
  return [path = args[0], text = args[1]](Run& run) {
    if (!FitsUnderRoot(path))
      return RefuseInput(run,
                         "PATH " + Quoted(path) + " is too long to reach under the device root");
    // Reading a Test NV back applies its length test, which may rebuild it from the History NV.
    std::vector<std::string> files = {path};
    if (FindNvFile(path.c_str()) == &kTestNv)
      files.push_back(kHistNvPath);
    if (CheckFiles(run, files) != kExitOk)
      return kExitNoEffect;
    // The filler byte shows whether the library copied the text back with its terminator. For a
    // text of 3 characters echo has 4 bytes, and echo[3] must turn from 0x7f to 0; if it does not,
    // the write is reported as not opened.
    std::vector<char> echo(text.size() + 1, '\x7f');
    SetTextToFilenVerify(path.c_str(), text.c_str(), echo.data());
    if (echo.back() != '\0')
      return NoEffect(run, path + " did not open for writing");
    // The bound is the written length, capped at kReadMost, so characters beyond it in the file
    // are not compared.
    const std::optional<std::string> stored = ReadBack([&path, &text] {
      return ReadText(path, static_cast<int>(std::min<size_t>(text.size(), kReadMost)));
    });
    run.result["path"] = path;
    if (stored.has_value())
      run.result["text"] = JsonText(*stored);
    if (!stored.has_value() || *stored != text)
      return NoEffect(run, path + " does not read back as the text written");
    run.text = Printable(path) + ": " + std::to_string(text.size()) + " characters written\n";
    return kExitOk;
  };
}

Action LogLevel(const Args&, UsageError*) {
  return [](Run& run) {
    const int level = GetLogLevel();
    run.result["level"] = level;
    run.text = std::to_string(level) + "\n";
    return kExitOk;
  };
}

}  // namespace actions
}  // namespace trellane_tool
