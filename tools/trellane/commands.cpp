// SPDX-License-Identifier: Apache-2.0
// The commands, one family for each family of the library's exports. Each
// checks its arguments before it calls anything, and each that writes reads
// the value back through the library to confirm it took effect.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "root_choice.h"
#include "diag/messages.h"
#include "messages.h"
#include "nv_read.h"
#include "nv_view.h"
#ifndef __ANDROID__
#include "report/report.h"  // the report runs on hosts alone
#endif
#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_tool {

using namespace trellane::catalogue;

namespace {

// The largest bound `read` takes: far above any NV file, still a modest buffer.
constexpr int kReadMost = 1 << 20;

std::string Quoted(const std::string& text) {
  return "'" + Printable(text) + "'";
}

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// The files that a writing command's calls reach, and the factory directory,
// which every write makes when it is missing: checked in the root before the
// first call, so that nothing but a regular file is written.
int CheckFiles(Run& run, const std::vector<std::string>& files) {
  std::vector<WrittenPath> paths;
  for (const std::string& file : files)
    paths.push_back({file, false});
  paths.push_back({kFactoryDir, true});
  std::string why;
  return CheckWritten(paths, &why) ? kExitOk : NoEffect(run, why);
}

// Whether a message since the first `since` tells of a repair (a file
// restored, a Test NV rebuilt), and whether it is the Test NV's rebuild.
bool RepairedSince(size_t since, bool* rebuilt = nullptr) {
  const std::vector<Message>& messages = CapturedMessages();
  bool repaired = false;
  for (size_t i = since; i < messages.size(); ++i) {
    for (const Notice& said : Notices({messages[i]}))
      repaired = repaired || said.repair;
    int length = 0;
    if (rebuilt != nullptr &&
        sscanf(messages[i].text.c_str(), trellane::diag::kTestNvLength, &length) == 1)
      *rebuilt = true;
  }
  return repaired;
}

// A read-back that set off a repair answers from what it found before the
// repair, which the root may no longer hold: it is read again.
template <typename Read>
auto ReadBack(const Read& read, bool* rebuilt = nullptr) {
  const size_t since = CapturedMessages().size();
  auto value = read();
  if (RepairedSince(since, rebuilt))
    value = read();
  return value;
}

// Whether the library said since the first `since` that a write of path did
// not open or came out short.
bool WriteFailedSince(size_t since, const char* path) {
  const std::string not_opened =
      std::string(trellane::diag::LeadOf(trellane::diag::kWriteNotOpened)) + path;
  std::vector<std::string> fields;
  for (size_t i = since; i < CapturedMessages().size(); ++i) {
    const std::string& text = CapturedMessages()[i].text;
    if (StartsWith(text, not_opened) ||
        (MatchesFormat(trellane::diag::kWriteShort, text, &fields) && fields[0] == path))
      return true;
  }
  return false;
}

// A Test NV read back after a write must be whole, or the read has just
// rebuilt it from the History NV over what was written: the length test of
// that read reports it even when the rebuilt record is handed out whole.
std::optional<std::string> CheckWholeTestNv(Run& run, int* status) {
  const size_t since = CapturedMessages().size();
  const std::optional<std::string> test_nv = LoadTestNv();
  std::optional<int> tested;
  for (size_t i = since; i < CapturedMessages().size(); ++i) {
    int length = 0;
    if (sscanf(CapturedMessages()[i].text.c_str(), trellane::diag::kTestNvLength, &length) == 1)
      tested = length;
  }
  if (!test_nv.has_value()) {
    *status = NoEffect(run, "the Test NV does not read");
  } else if (tested.has_value() || test_nv->size() != kTestNvChars) {
    *status = NoEffect(run, "the Test NV reads back " +
                                std::to_string(tested.value_or(static_cast<int>(test_nv->size()))) +
                                " characters long, not " + std::to_string(kTestNvChars));
  }
  if (test_nv.has_value())
    run.result["test_nv"] = TestNvJson(*test_nv);
  return test_nv;
}

// A one-character read: {number_key: number, value_key: value}, and the value alone as text.
int PutOne(Run& run, const char* number_key, int number, const char* value_key, const char* value) {
  run.result[number_key] = number;
  run.result[value_key] = JsonText(value);
  run.text = Printable(value) + "\n";
  return kExitOk;
}

// A one-character write read back: {number_key, value_key: what the library
// handed out, "stored": what reads back}, the text "<noun> N: <stored>", and
// exit 1 unless what reads back is expected; a non-empty `cause` is why,
// when the read-back repaired the file it came from.
int ConfirmOne(Run& run, const char* noun, const char* number_key, int number,
               const char* value_key, const char* out, const char* stored, char expected,
               const std::string& cause = "") {
  run.result[number_key] = number;
  run.result[value_key] = JsonText(out);
  run.result["stored"] = JsonText(stored);
  const std::string name = std::string(noun) + " " + std::to_string(number);
  run.text = name + ": " + Printable(stored) + "\n";
  if (expected != '\0' && std::string(1, expected) == stored)
    return kExitOk;
  if (!cause.empty())
    return NoEffect(run, name + " does not read back as recorded: " + cause);
  return NoEffect(run, name + " reads back as " + (stored[0] == '\0' ? "nothing" : Quoted(stored)) +
                           ", not " +
                           (expected == '\0' ? "a result" : Quoted(std::string(1, expected))));
}

// Runs read, and when its load of the Test NV failed the length test (the
// library then rebuilds the record but answers from the text it found), runs
// it once more, so that the answer stands on the record as it is after the
// rebuild; --json keeps what was found under "found", as key, with the
// record's length. A rebuild that did not take shows in the second read.
std::optional<std::string> Settled(Run& run, const char* key,
                                   const std::function<std::optional<std::string>()>& read) {
  const size_t since = CapturedMessages().size();
  const std::optional<std::string> found = read();
  const std::optional<int> length = TestNvLengthSince(since);
  if (!length.has_value())
    return found;
  run.result["found"]["length"] = *length;
  run.result["found"][key] = JsonText(found.value_or(""));
  const size_t again = CapturedMessages().size();
  const std::optional<std::string> answer = read();
  if (!TestNvLengthSince(again).has_value())
    SayAnsweredFromRebuild();
  return answer;
}

Action Show(const Args&, UsageError*) {
  return [](Run& run) {
    const std::string test_nv = Settled(run, "text", LoadTestNv).value_or("");
    const std::string history = LoadHistory().value_or("");
    const std::string fdata = LoadFdata().value_or("");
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
    const std::string result = Settled(run, "result", [item] {
                                 char buffer[TRELLANE_TEST_NV_SIZE] = "";
                                 GetTestNV(item, buffer);
                                 return std::optional<std::string>(buffer);
                               }).value_or("");
    return PutOne(run, "item", item, "result", result.c_str());
  };
}

constexpr char kResults[] = "PpFfNn";

// A command's value given as its argument or as --raw TEXT, never both: the
// text, or nothing with *status set.
std::optional<std::string> ArgumentOrRaw(Run& run, const std::optional<std::string>& argument,
                                         const char* name, const std::string& usage, int* status) {
  const auto raw = run.options.find("raw");
  if (raw != run.options.end() && argument.has_value()) {
    *status = RefuseInput(run, std::string(name) + " and --raw TEXT: give one of them");
    return std::nullopt;
  }
  if (raw == run.options.end() && !argument.has_value()) {
    *status = RefuseInput(run, "missing arguments; usage: " + usage);
    return std::nullopt;
  }
  return argument.has_value() ? *argument : raw->second;
}

// record ITEM RESULT, or record ITEM --raw TEXT: TEXT reaches the library as given.
Action Record(const Args& args, UsageError* refusal) {
  int item = 0;
  if (!ParseNumber(args[0], "ITEM", 1, kTestItems, &item, refusal))
    return nullptr;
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
    const std::string cause =
        !rebuilt ? ""
        : WriteFailedSince(since, kHistNvPath)
            ? "the Test NV was rebuilt from a History NV that could not be written"
            : "the Test NV was rebuilt from the History NV, where it reads " + Quoted(stored);
    return ConfirmOne(run, "item", "item", item, "result", out, stored.c_str(), text->c_str()[0],
                      cause);
  };
}

// Each reset as say words it, joined by commas and a last "or": "98 or 99".
std::string EachReset(const std::function<std::string(const trellane::catalogue::Reset&)>& say) {
  std::string text;
  for (const auto& reset : kResets)
    text += (text.empty() ? "" : &reset == std::end(kResets) - 1 ? " or " : ", ") + say(reset);
  return text;
}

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
    char text[] = {kResetResult, '\0'};
    char out[TRELLANE_RESULT_SIZE] = "";
    SetTestNV(item, text, out);
    int status = kExitOk;
    const std::optional<std::string> test_nv = CheckWholeTestNv(run, &status);
    if (status != kExitOk)
      return status;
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
    if (!StartsWith(*test_nv, record))
      return NoEffect(run, "the Test NV does not read back starting with RECORD");
    run.text = "Test NV: " + std::to_string(record.size()) + " characters written\n";
    return kExitOk;
  };
}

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

Action Init(const Args&, UsageError*) {
  return [](Run& run) {
    if (CheckFiles(run, {kTestNvPath, kHistNvPath, kFdataPath}) != kExitOk)
      return kExitNoEffect;
    InitTestNVFiles();
    // The MPS code is seeded as the other files are (from the sales code),
    // so that no later read restores it.
    ReadText(kMpsCodePath, kMpsCodeChars);
    const std::optional<std::string> history = LoadHistory();
    const std::optional<std::string> fdata = LoadFdata();
    if (history.has_value())
      run.result["history"] = HistoryJson(*history);
    if (fdata.has_value())
      run.result["fdata"] = FdataJson(*fdata);
    if (!history.has_value())
      return NoEffect(run, "the History NV still does not read");
    if (!fdata.has_value())
      return NoEffect(run, "the Fdata still does not read");
    int status = kExitOk;
    CheckWholeTestNv(run, &status);
    if (status != kExitOk)
      return status;
    run.text = "History NV, Fdata and Test NV read, the Test NV whole\n";
    return kExitOk;
  };
}

Action History(const Args&, UsageError*) {
  return [](Run& run) {
    const std::string history = LoadHistory().value_or("");
    run.result = HistoryJson(history);
    run.text = HistoryView(history);
    return kExitOk;
  };
}

// One entry as the library writes it: an item's two digits, 01 to 99, and a
// result character.
bool IsEntry(const std::string& text) {
  return text.size() == 3 && text[0] >= '0' && text[0] <= '9' && text[1] >= '0' && text[1] <= '9' &&
         text.compare(0, 2, "00") != 0 && strchr(kResults, text[2]) != nullptr;
}

// history append ENTRY, or history append --raw TEXT: TEXT reaches the library as given.
Action HistoryAppend(const Args& args, UsageError* refusal) {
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
    if (!entry.has_value() || (status = CheckFiles(run, {kHistNvPath})) != kExitOk)
      return status;
    AppendHistory(entry->c_str());
    const std::optional<std::string> history = ReadBack(LoadHistory);
    if (history.has_value())
      run.result["history"] = HistoryJson(*history);
    if (!history.has_value() || history->size() < entry->size() ||
        history->compare(history->size() - entry->size(), entry->size(), *entry) != 0)
      return NoEffect(run, "the History NV does not read back ending with " + Quoted(*entry));
    run.text = HistoryView(*history);
    return kExitOk;
  };
}

Action HistoryClear(const Args&, UsageError*) {
  return [](Run& run) {
    if (CheckFiles(run, {kHistNvPath}) != kExitOk)
      return kExitNoEffect;
    char out[TRELLANE_RESULT_SIZE] = "";
    DelHistNv(out);
    const std::optional<std::string> history = ReadBack(LoadHistory);
    if (history.has_value())
      run.result["history"] = HistoryJson(*history);
    if (!history.has_value() || !history->empty())
      return NoEffect(run, "the History NV does not read back empty");
    run.text = HistoryView(*history);
    return kExitOk;
  };
}

Action Fdata(const Args&, UsageError*) {
  return [](Run& run) {
    const std::string fdata = LoadFdata().value_or("");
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
    return ConfirmOne(run, "flag", "index", index, "flag", out, stored.c_str(), flag->c_str()[0]);
  };
}

Action FdataSetAll(const Args& args, UsageError* refusal) {
  if (!RequireText(args[0], "TEXT", kFdataChars, refusal))
    return nullptr;
  return [text = args[0]](Run& run) {
    if (CheckFiles(run, {kFdataPath}) != kExitOk)
      return kExitNoEffect;
    std::string flags = text;  // the library cuts its argument to what it stored
    SetFullFdata(flags.data());
    const std::optional<std::string> fdata = ReadBack(LoadFdata);
    if (fdata.has_value())
      run.result["fdata"] = FdataJson(*fdata);
    if (!fdata.has_value() || !StartsWith(*fdata, text))
      return NoEffect(run, "the Fdata does not read back starting with " + Quoted(text));
    run.text = FdataView(*fdata);
    return kExitOk;
  };
}

bool RequirePath(const std::string& path, UsageError* refusal) {
  if (path.empty())
    refusal->message = "PATH must not be empty";
  return !path.empty();
}

Action Read(const Args& args, UsageError* refusal) {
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
    std::vector<char> echo(text.size() + 1, '\x7f');
    SetTextToFilenVerify(path.c_str(), text.c_str(), echo.data());
    if (echo.back() != '\0')
      return NoEffect(run, path + " did not open for writing");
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

}  // namespace

const std::vector<Command>& Commands() {
  const std::string items = std::to_string(kTestItems);
  const std::string chars = std::to_string(kTestNvChars);
  const std::string entries = std::to_string(kHistNvEntries);
  const std::string flags = std::to_string(kFdataChars);
  const std::string resets =
      EachReset([](const auto& reset) { return std::to_string(reset.item); });
  const std::string kept =
      EachReset([](const auto& reset) { return "1-" + std::to_string(reset.kept); });
  std::vector<std::string> item_numbers;
  for (int item = 1; item <= kTestItems; ++item)
    item_numbers.push_back(std::to_string(item));
  std::vector<std::string> flag_numbers;
  for (int index = 1; index <= kFlags; ++index)
    flag_numbers.push_back(std::to_string(index));
  std::vector<std::string> reset_items;
  for (const auto& reset : kResets)
    reset_items.push_back(std::to_string(reset.item));
  std::vector<std::string> device_paths;
  for (const ReadFile& file : kReadFiles)
    device_paths.push_back(file.path);
  std::vector<std::string> results;
  for (const char* result = kResults; *result != '\0'; ++result) {
    if (isupper(static_cast<unsigned char>(*result)))
      results.emplace_back(1, *result);
  }
  const std::string keeping = EachReset([](const auto& reset) {
    return "1 to " + std::to_string(reset.kept) + " (" + std::to_string(reset.item) + ")";
  });
  static const std::vector<Command> commands = {
      {"show", "", "the Test NV, History NV, Fdata and MPS code (GetFull*, GetText)",
       "Shows the " + items +
           " Test NV items ten to a row (coloured on a terminal: P green,\n"
           "F red, N dim; items past the end of a short record show -), a count of each\n"
           "result, the History NV entries oldest first, the four Fdata flags and the\n"
           "MPS code. Reading loads the files as the daemon does: a missing file is\n"
           "restored and a damaged Test NV rebuilt from the History NV (on a host, in a\n"
           "scratch copy of the root: see trellane --help).\n",
       "trellane show", 0, 0, RootUse::kRead, Show},
      {"get",
       "ITEM",
       "the result of one Test NV item (GetTestNV)",
       "Prints the result character of ITEM (1 to " + items +
           "), or an empty line when the\n"
           "record ends before it.\n",
       "trellane get 12",
       1,
       1,
       RootUse::kRead,
       Get,
       {item_numbers}},
      {"record",
       "ITEM RESULT | ITEM --raw TEXT",
       "record a result (SetTestNV)",
       "Records RESULT, one of P, F or N in either case (stored upper-cased), for\n"
       "ITEM (1 to " +
           items +
           "): the History NV first, then the item in place in the Test NV,\n"
           "which is never created here (run init first on a fresh device). Exits 1\n"
           "when the item does not read back as recorded.\n"
           "  --raw TEXT  hand TEXT to the library as it is: it upper-cases it and\n"
           "              records its first character, or nothing for an empty TEXT\n",
       "trellane record 12 P",
       1,
       2,
       RootUse::kWrite,
       Record,
       {item_numbers, results}},
      {"reset",
       "ITEM",
       "reset the Test NV keeping items " + kept + " (SetTestNV)",
       "Records ITEM " + resets + " as " + kResetResult +
           ": the History NV gets the entry and the Test NV is\n"
           "rewritten as the default record, keeping items " +
           keeping + ".\n",
       "trellane reset 98",
       1,
       1,
       RootUse::kWrite,
       Reset,
       {reset_items}},
      {"set-all", "RECORD", "write the start of the Test NV (SetFullTestNV)",
       "Writes RECORD (1 to " + chars +
           " characters) over the start of the Test NV; a shorter\n"
           "RECORD leaves the stored tail in place. Exits 1 when the Test NV does not\n"
           "read back whole and starting with RECORD.\n",
       "trellane set-all 01P02P03F", 1, 1, RootUse::kWrite, SetAll},
      {"recover", "", "rebuild the Test NV from the History NV (RecoverTestNVByUsingHistNV)",
       "Rebuilds the Test NV as the default record with the History NV's entries\n"
       "replayed oldest first. Results of items with no entry among the last " +
           entries +
           "\n"
           "return to N.\n",
       "trellane recover", 0, 0, RootUse::kWrite, Recover},
      {"init", "", "bring the NV files into a usable state (InitTestNVFiles)",
       "Restores missing NV files, rebuilds a damaged Test NV and gives the three\n"
       "files mode 0775 and owner 1000:1001, as the daemon does when it starts.\n"
       "Exits 1 when a file still does not read or the Test NV does not read whole\n"
       "(" +
           chars +
           " characters). On a host, a root without efs/ is first made a device\n"
           "root (see trellane --help); no other command makes one.\n",
       "trellane init", 0, 0, RootUse::kMake, Init},
      {"history", "", "the History NV entries (GetFullHistNv)",
       "Shows how many of the " + entries + " entries are used and the entries oldest first.\n",
       "trellane history", 0, 0, RootUse::kRead, History},
      {"history append", "ENTRY | --raw TEXT", "append an entry to the History NV (AppendHistory)",
       "Appends ENTRY, an item's two digits (01 to 99) and its result, one of P, F\n"
       "or N in either case (stored upper-cased), after the stored entries; a full\n"
       "window drops its oldest entries. Prints the History NV as it reads back;\n"
       "exits 1 when it does not end with ENTRY.\n"
       "  --raw TEXT  hand TEXT to the library as it is, whatever its form\n",
       "trellane history append 12P", 0, 1, RootUse::kWrite, HistoryAppend},
      {"history clear", "", "empty the History NV (DelHistNv)",
       "Empties the History NV and prints it as it reads back. A Test NV rebuilt\n"
       "afterwards is the default record.\n",
       "trellane history clear", 0, 0, RootUse::kWrite, HistoryClear},
      {"fdata", "", "the four Fdata flags (GetFullFdata)",
       "Shows the Fdata flags with their indices 1 to " + flags + ".\n", "trellane fdata", 0, 0,
       RootUse::kRead, Fdata},
      {"fdata get",
       "N",
       "one Fdata flag (GetFdata)",
       "Prints flag N (1 to " + flags + ").\n",
       "trellane fdata get 2",
       1,
       1,
       RootUse::kRead,
       FdataGet,
       {flag_numbers}},
      {"fdata set",
       "N FLAG | N --raw TEXT",
       "set one Fdata flag (SetFdata)",
       "Stores FLAG, one character, as given, as flag N (1 to " + flags +
           "). Exits 1 when the\n"
           "flag does not read back as stored.\n"
           "  --raw TEXT  hand TEXT to the library as it is: it stores its first\n"
           "              character, or nothing for an empty TEXT\n",
       "trellane fdata set 2 1",
       1,
       2,
       RootUse::kWrite,
       FdataSet,
       {flag_numbers}},
      {"fdata set-all", "TEXT", "write the Fdata flags (SetFullFdata)",
       "Writes TEXT (1 to " + flags +
           " characters) over the start of the Fdata and prints the\n"
           "flags as they read back.\n",
       "trellane fdata set-all Y1NN", 1, 1, RootUse::kWrite, FdataSetAll},
      {"read",
       "PATH [MAX]",
       "read any file, bounded (GetText)",
       "Reads at most MAX (0 to " + std::to_string(kReadMost) + ", default " + chars +
           ") characters of PATH, a device\n"
           "path. A missing NV or MPS code file is restored with its default; reading\n"
           "the Test NV applies its length test. Exits 1 when PATH does not read.\n",
       "trellane read /efs/FactoryApp/fdata 4",
       1,
       2,
       RootUse::kRead,
       Read,
       {device_paths}},
      {"write",
       "PATH TEXT",
       "write any file durably (SetTextToFilenVerify)",
       "Writes TEXT over the start of PATH, a device path, and syncs it; only the\n"
       "empty TEXT truncates. /efs/FactoryApp is made first when it is missing.\n"
       "Prints how many characters were written.\n"
       "Exits 1 when PATH does not read back as TEXT.\n",
       "trellane write /efs/imei/mps_code.dat XAA",
       2,
       2,
       RootUse::kWrite,
       Write,
       {device_paths}},
      {"log-level", "", "the UART level of ro.debug_level (GetLogLevel)",
       "Prints 0, 1 or 2: the UART verbosity that the property ro.debug_level asks\n"
       "for.\n",
       "trellane log-level", 0, 0, RootUse::kRead, LogLevel},
#ifndef __ANDROID__
      {"report", "[OUTPUTS] [--jobs N] ROOT...|--merge FILE...",
       "a fleet report over device roots pulled from many devices",
       "Reads each ROOT, a device root as pulled (a directory holding efs/ and\n"
       "perhaps system/csc/sales_code.dat), or a directory of such roots one level\n"
       "down; - reads more ROOTs, one a line, from standard input. Roots are\n"
       "reported in name order, each folder once however it is named: another name\n"
       "for it, or a device folder that is a symbolic link, is a finding.\n"
       "\n"
       "A root is never written. The files the library knows (the NV files, the\n"
       "Fdata, the MPS code, the sales code) are copied into a fresh temporary\n"
       "directory, each up to one byte more than the library reads of it, and read\n"
       "there through the library, as the device reads them: a missing file is\n"
       "restored and a damaged Test NV rebuilt, in the copy. Symbolic links, FIFOs,\n"
       "device nodes, hard-linked files, files longer than the library reads, and\n"
       "directories where the library keeps a file are findings and are not copied,\n"
       "as missing and damaged files are findings; each flags the device. A device\n"
       "that cannot be copied or read is its row, and the report goes on.\n"
       "\n"
       "Prints a line per root, then the totals; with --json instead one JSON\n"
       "document: every device with its results, history, findings and messages,\n"
       "then the per-item totals. OUTPUTS are any of:\n"
       "  --html FILE  the page: the items that failed most, the devices to look at,\n"
       "               and a heatmap of devices by items; - is standard output\n"
       "  --csv FILE   one row per device: root,length_found,rebuilt,p,f,n,other,\n"
       "               item01..item" +
           items +
           ",fdata,mps_code,usable,reason,severity,findings,\n"
           "               restored (length_found the Test NV's length as found, findings\n"
           "               their kinds, separated by ;, restored yes when the Test NV\n"
           "               was restored)\n"
           "  --jsonl FILE a JSON object per device, one a line, in name order: what\n"
           "               --json holds per device, and what --merge reads\n"
           "  --jobs N     read the roots in N worker processes (default: the cores\n"
           "               this process may use); the outputs are the same for any N\n"
           "  --merge FILE... read files that --jsonl wrote in place of ROOTs (a lot\n"
           "               read in parts, on many machines) and write any output as one\n"
           "               run over all their roots would; a device in two files is\n"
           "               the first file's, with a finding\n"
           "Each output is written beside its path and renamed into place when whole;\n"
           "an output inside a ROOT, or one path for two outputs, is refused. CSV and\n"
           "JSON give every text as read, a byte above 0x7f as the character U+0080 to\n"
           "U+00FF; a CSV text starting, after any spaces, with = + - @, a tab or CR\n"
           "gets a leading '. A file replaced keeps its permissions and, where it may,\n"
           "its owner.\n"
           "The copies are made in $TMPDIR, else /dev/shm, else /tmp.\n"
           "\n"
           "Exits 1 when a root cannot be read at all (it is a row with its reason) or\n"
           "an output cannot be written.\n",
       "trellane report -q --html lot7.html --csv lot7.csv lot7/", 0, SIZE_MAX, RootUse::kNamed,
       Report},
#endif
  };
  return commands;
}

std::string ReadingCommands() {
  std::string names;
  for (const Command& command : Commands()) {
    if (command.root == RootUse::kRead)
      names += (names.empty() ? "" : ", ") + std::string(command.name);
  }
  return names;
}

const std::vector<CommandOption>& CommandOptions() {
  static const std::vector<CommandOption> options = {
      // One option may belong to several commands.
      {"raw", "record"},  {"raw", "history append"}, {"raw", "fdata set"},
#ifndef __ANDROID__
      {"html", "report"}, {"csv", "report"},         {"jsonl", "report"},
      {"jobs", "report"}, {"merge", "report"},
#endif
  };
  return options;
}

}  // namespace trellane_tool
