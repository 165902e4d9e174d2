// SPDX-License-Identifier: Apache-2.0
// What the command families share, and each family's actions for the
// command table in commands.cpp: internal to the tool's commands.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "capture.h"
#include "cli.h"
#include "store/catalogue.h"

namespace trellane_tool {
namespace actions {

// The largest bound `read` takes: far above any NV file, still a modest buffer.
constexpr int kReadMost = 1 << 20;

constexpr char kResults[] = "PpFfNn";

std::string Quoted(const std::string& text);
bool StartsWith(const std::string& text, const std::string& prefix);

// The files that a writing command's calls reach, and the factory directory,
// which every write makes when it is missing: checked in the root before the
// first call, so that nothing but a regular file is written.
int CheckFiles(Run& run, const std::vector<std::string>& files);

// Whether a message since the first `since` tells of a repair (a file
// restored, a Test NV rebuilt), and whether it is the Test NV's rebuild.
bool RepairedSince(size_t since, bool* rebuilt = nullptr);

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
bool WriteFailedSince(size_t since, const char* path);

// A Test NV read back after a write must be whole, or the read has just
// rebuilt it from the History NV over what was written.
std::optional<std::string> CheckWholeTestNv(Run& run, int* status);

// A one-character read: {number_key: number, value_key: value}, and the value alone as text.
int PutOne(Run& run, const char* number_key, int number, const char* value_key, const char* value);

// A one-character write read back, exit 1 unless what reads back is expected;
// a non-empty `cause` is why, when the read-back repaired the file it came from.
int ConfirmOne(Run& run, const char* noun, const char* number_key, int number,
               const char* value_key, const char* out, const char* stored, char expected,
               const std::string& cause = "");

// Runs read, once more when its load of the Test NV failed the length test,
// so that the answer stands on the record as it is after the rebuild.
std::optional<std::string> Settled(Run& run, const char* key,
                                   const std::function<std::optional<std::string>()>& read);

// A command's value given as its argument or as --raw TEXT, never both: the
// text, or nothing with *status set.
std::optional<std::string> ArgumentOrRaw(Run& run, const std::optional<std::string>& argument,
                                         const char* name, const std::string& usage, int* status);

// Each reset as say words it, joined by commas and a last "or": "98 or 99".
std::string EachReset(const std::function<std::string(const trellane::catalogue::Reset&)>& say);

// The Test NV (commands_test_nv.cpp).
Action Show(const Args& args, UsageError* refusal);
Action Get(const Args& args, UsageError* refusal);
Action Record(const Args& args, UsageError* refusal);
Action Reset(const Args& args, UsageError* refusal);
Action SetAll(const Args& args, UsageError* refusal);
Action Recover(const Args& args, UsageError* refusal);

// The History NV (commands_history.cpp).
Action History(const Args& args, UsageError* refusal);
Action HistoryAppend(const Args& args, UsageError* refusal);
Action HistoryClear(const Args& args, UsageError* refusal);

// The Fdata (commands_fdata.cpp).
Action Fdata(const Args& args, UsageError* refusal);
Action FdataGet(const Args& args, UsageError* refusal);
Action FdataSet(const Args& args, UsageError* refusal);
Action FdataSetAll(const Args& args, UsageError* refusal);

// Any file, and the library as a whole (commands_files.cpp).
Action Init(const Args& args, UsageError* refusal);
Action Read(const Args& args, UsageError* refusal);
Action Write(const Args& args, UsageError* refusal);
Action LogLevel(const Args& args, UsageError* refusal);

// The fleet report, on hosts alone (report/command.cpp, its pieces listed in
// report/report.h): named here so that the table needs nothing of the report.
Action Report(const Args& args, UsageError* refusal);

}  // namespace actions
}  // namespace trellane_tool
