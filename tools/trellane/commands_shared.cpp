// SPDX-License-Identifier: Apache-2.0
// What the families of commands share: the checks before a write, the
// read-back after it, and the words of a one-character answer.
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands_shared.h"
#include "diag/messages.h"
#include "notices.h"
#include "nv_read.h"
#include "nv_view.h"
#include "root_choice.h"
#include "store/catalogue.h"

namespace trellane_tool {
namespace actions {

using namespace trellane::catalogue;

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
bool RepairedSince(size_t since, bool* rebuilt) {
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
  const std::optional<std::string> test_nv = ReadTestNvText();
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
               const std::string& cause) {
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

// Each reset as say words it, joined by commas and a last "or": "98 or 99".
std::string EachReset(const std::function<std::string(const trellane::catalogue::Reset&)>& say) {
  std::string text;
  for (const auto& reset : kResets)
    text += (text.empty() ? "" : &reset == std::end(kResets) - 1 ? " or " : ", ") + say(reset);
  return text;
}

}  // namespace actions
}  // namespace trellane_tool
