// SPDX-License-Identifier: Apache-2.0
// Partial reports merged: the files --jsonl wrote, read in place of roots,
// so that a lot read on many machines gives the outputs one run would.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "report/device.h"

namespace trellane_tool {

class Merged {
 public:
  // Opens every file; failure() names the one that does not open.
  explicit Merged(const std::vector<std::string>& files);
  ~Merged();
  Merged(const Merged&) = delete;
  Merged& operator=(const Merged&) = delete;

  // Every root's name in name order, each once: a first pass over the
  // files, for what the page needs before the first device (the directory
  // the roots share). The files are then read again from their start.
  std::vector<std::string> Roots();

  // The next device in name order across the files; a device in more than
  // one file is the first file's, with a finding naming the others. False
  // after the last, and after a line that is no device, a file not in name
  // order or one that does not read, which failure() then names.
  bool Next(Device* device);

  // Why the files cannot be merged; empty while they can.
  const std::string& failure() const { return failure_; }

 private:
  struct Part {
    std::string name;
    FILE* file = nullptr;
    size_t line = 0;
    std::string last;  // the root of the line before
    bool has = false;  // device holds the file's next device
    Device device;
  };
  void Advance(Part* part);
  void Rewind();
  void Fail(const std::string& why);  // the first failure is the one said

  std::vector<Part> parts_;
  std::string failure_;
};

}  // namespace trellane_tool
