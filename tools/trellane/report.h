// trellane report: device roots as pulled from many devices, each copied into
// a fresh sysroot and read there through the library, shown side by side as a
// page, CSV and JSON. What the report keeps across roots is the per-item
// totals and the names of the flagged roots; each device is written out as
// soon as it is read.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "messages.h"
#include "nv_view.h"

namespace trellane_tool {

// A failure of the report itself (its copy or its output), not of a device.
struct ReportError {
  std::string message;
};

// What an engineer should look at in a device's files: a library file missing
// or damaged, or an entry that was not copied and so never reached the library.
struct Finding {
  std::string path;  // under the root, as "efs/FactoryApp/test_nv"
  std::string kind;  // one word for scripts: missing, symlink, fifo, rebuilt, ...
  std::string text;  // for people: "a symbolic link to /x, not followed"
};

// How much a finding weighs: a notice is what a device restores by itself (a
// missing MPS code or Fdata, a short History NV); serious is evidence that
// was lost, altered or could not be trusted (a rebuilt Test NV, a link, a
// file longer than the library reads).
enum Severity { kNoFinding, kNotice, kSerious };
Severity SeverityOf(const Finding& finding);
const char* SeverityName(Severity severity);  // "none", "notice", "serious"

// How a result character counts, in the order of the totals.
enum Tally { kPassed, kFailed, kNoResult, kOther, kNone, kTallies };
Tally TallyOf(std::string_view result);  // "P", "F", "N", any other character, ""

struct Device {
  std::string root;
  std::optional<std::string> unusable;  // why the root could not be read at all
  std::vector<Finding> findings;
  // The size of each file copied, under the root, as the root holds it.
  std::vector<std::pair<std::string, unsigned long long>> sizes;
  // The Test NV as the first read gave it; none when there was no file to copy.
  std::optional<std::string> found;
  bool rebuilt = false;
  // What the reads left: for a damaged Test NV the rebuilt record, which every
  // later read gives.
  std::string test_nv;
  std::string history;
  std::string fdata;
  std::string mps_code;
  std::vector<Message> messages;

  // Derived once from the above for every output.
  std::array<std::string, kTestItems> results;  // each "" or one character
  // Each item's events in the History NV, oldest first: its result characters,
  // and "reset 98" or "reset 99" where a reset set it back to N.
  std::array<std::vector<std::string>, kTestItems> item_history;
  std::vector<int> retested;     // failed in the History NV and passed later
  std::vector<int> disagreeing;  // the History NV's last word differs from the Test NV
  std::array<int, kTallies> counts{};
};

Severity WorstSeverity(const Device& device);

// What an item's History NV events say it holds now: the last result, or N
// after a reset; history must not be empty.
std::string LastWord(const std::vector<std::string>& history);

// Across the roots: what the page's bar row and the JSON totals show.
struct Totals {
  size_t roots = 0;
  size_t read = 0;
  size_t unusable = 0;
  std::vector<std::string> flagged;  // the roots with findings, in order
  std::array<std::array<size_t, kTallies>, kTestItems> items{};
};

// The roots that the arguments name, sorted by name, without repeats: each
// argument a root (a directory with an efs/ inside), a directory of roots one
// level down, or "-" for such arguments one a line on in.
std::vector<std::string> ListRoots(const Args& args, std::istream& in);

// Reads one root: copies its evidence into a fresh sysroot, reads the copy
// through the library with its messages captured, and removes the copy. Any
// failure with this root, the copy's included (no space, no descriptor
// left), is the device's: its finding or, with the reason, unusable.
Device ReadDevice(const std::string& root);

// Copies root's files that the library reads (each at most one byte longer
// than the library reads of it) into the empty directory sysroot, without
// following a symbolic link; whatever is not copied becomes a finding. False,
// with the reason in device->unusable, when the root cannot be read at all;
// throws ReportError when the copy cannot be written.
bool CopyEvidence(const std::string& root, const std::string& sysroot, Device* device);

// One output of the report; Add is called for every root in order.
class ReportSink {
 public:
  virtual ~ReportSink() = default;
  virtual void Add(const Device& device) = 0;
  // Throws ReportError when the output could not be written.
  virtual void Finish(const Totals& totals) = 0;
};

std::unique_ptr<ReportSink> TextSink(FILE* out);
std::unique_ptr<ReportSink> JsonSink(FILE* out);
// name is for error messages; Finish flushes out, and its OutputFile commits it.
std::unique_ptr<ReportSink> CsvSink(FILE* out, const std::string& name);
// The page; roots_under is the directory all roots share, shown once and cut
// from every device's name; made_by the command line, shown with the date.
std::unique_ptr<ReportSink> HtmlSink(FILE* out, const std::string& name,
                                     const std::string& roots_under, const std::string& made_by);

// A file the report writes (--csv, --html). "-" is standard output. Any
// other path that is, or will be, a regular file is written to a temporary
// file beside it, named for removal on a signal, and renamed over it only by
// Commit, so that a run that fails, is refused or is interrupted leaves what
// was there before; another kind of file (a pipe, /dev/full) is written as
// it is.
class OutputFile {
 public:
  // Finds where path is, without making or opening anything; throws
  // UsageError, naming the option, when it cannot be written there.
  OutputFile(const std::string& option, const std::string& path);
  // Opens the file, or the temporary file beside it; UsageError.
  void Open();
  // Unless committed, removes the temporary file.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  FILE* file() const { return file_; }
  const std::string& option() const { return option_; }  // "csv", "html"
  const std::string& name() const { return name_; }      // for messages
  bool is_stdout() const { return file_ == stdout; }
  // The file as its own path, links resolved; "" for standard output.
  const std::string& target() const { return target_; }
  // Whether the file lies under the directory of whose stat directory is.
  bool Under(const struct stat& directory) const;
  // Makes the file complete on disk and puts it in place; ReportError.
  void Commit();

 private:
  FILE* file_ = nullptr;
  std::string option_;
  std::string name_;
  std::string target_;
  bool stream_ = false;    // not a regular file: written as it is
  std::string temporary_;  // empty when written as it is
  int slot_ = -1;
  std::vector<std::pair<dev_t, ino_t>> directories_;  // the target's, up to /
};

// Where the report keeps what it writes only for itself: $TMPDIR, else
// /dev/shm (the copies are small, short-lived and fsynced by the library, which
// costs on a disk), else /tmp.
std::string ScratchDirectory();

// Writes bytes to out, throwing ReportError naming name when it fails.
void WriteOut(FILE* out, std::string_view bytes, const std::string& name);
// Flushes and, when close, closes out: ReportError naming name when it fails.
void FinishOut(FILE* out, const std::string& name, bool close);

Action Report(const Args& args, UsageError* refusal);

}  // namespace trellane_tool
