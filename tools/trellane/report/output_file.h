// SPDX-License-Identifier: Apache-2.0
// Where the report's outputs go, and the writes to them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scratch/signal_cleanup.h"

namespace trellane_tool {

// A file the report writes (--csv, --html). "-" is standard output. Any
// other path that is, or will be, a regular file is written to a temporary
// file beside it, named for removal on a signal, and renamed over it only by
// Commit, so that a run that fails, is refused or is interrupted leaves what
// was there before; another kind of file (a pipe, /dev/full) is written as
// it is.
class OutputFile {
 public:
  explicit OutputFile(const std::string& option) : option_(option) {}
  // Finds where path is, without making or opening anything: why it cannot
  // be written there, naming the option, or "" (a refusal, exit 2).
  std::string Find(const std::string& path);
  // Opens the file, or the temporary file beside it: as Find.
  std::string Open();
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
  // Makes the file complete on disk and puts it in place: why it could
  // not, naming the file, or "".
  [[nodiscard]] std::string Commit();
  // In a worker process: a signal there leaves the parent's file alone.
  void LeaveToParent() const { ForgetRemoval(slot_); }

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

// Writes bytes to out: why it failed, naming name, or "".
[[nodiscard]] std::string WriteOut(FILE* out, std::string_view bytes, const std::string& name);
// Flushes and, when close, closes out: why it failed, naming name, or "".
[[nodiscard]] std::string FinishOut(FILE* out, const std::string& name, bool close);

}  // namespace trellane_tool
