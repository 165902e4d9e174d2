// SPDX-License-Identifier: Apache-2.0
// The merge of partial reports. Each file is in name order, as --jsonl
// writes it, so the merge reads the files side by side, one device of each
// at a time, and keeps no more than that whatever the size of the lot.
#include "report/merge.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "nv_view.h"
#include "report/device_json.h"

namespace trellane_tool {

Merged::Merged(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    Part part;
    part.name = name;
    part.file = fopen(name.c_str(), "re");
    if (part.file == nullptr) {
      Fail("--merge " + Printable(name) + ": " + strerror(errno));
      return;
    }
    parts_.push_back(std::move(part));
  }
  // Begun only when every file is open; each part must hold its first device before Next compares
  // them.
  for (Part& part : parts_)
    Advance(&part);
}

void Merged::Fail(const std::string& why) {
  if (failure_.empty())
    failure_ = why;
}

Merged::~Merged() {
  // A part joins the list only after its file opened, so none is null here.
  for (Part& part : parts_)
    fclose(part.file);
}

void Merged::Advance(Part* part) {
  char* line = nullptr;
  size_t capacity = 0;
  errno = 0;
  const ssize_t length = getline(&line, &capacity, part->file);
  // Copied by length, so that a zero byte in the line does not end it, and before line is freed.
  std::string text = length > 0 ? std::string(line, static_cast<size_t>(length)) : "";
  free(line);
  // getline gives -1 at the end as well as on an error; ferror tells them apart.
  if (length < 0) {
    if (ferror(part->file))
      Fail("cannot read " + Printable(part->name) + ": " + strerror(errno));
    part->has = false;
    return;
  }
  ++part->line;
  const std::string where = Printable(part->name) + ", line " + std::to_string(part->line);
  part->has = false;
  if (text.back() != '\n')
    return Fail(where + ": cut short (no line end)");
  text.pop_back();
  std::string error;
  if (!DeviceFromLine(text, &part->device, &error))
    return Fail(where + ": " + error);
  const std::string& root = part->device.root;
  // The names must rise strictly: after b, another b is twice and a is out of order. The first
  // line is not compared, since after Rewind last still holds a root from the pass before.
  if (part->line > 1 && root <= part->last)
    return Fail(where + ": " + Printable(root) +
                (root == part->last ? " twice" : " out of name order"));
  part->last = root;
  part->has = true;
}

void Merged::Rewind() {
  for (Part& part : parts_) {
    if (fseek(part.file, 0, SEEK_SET) != 0)
      return Fail("--merge " + Printable(part.name) +
                  ": cannot be read twice (a file, not a pipe, for --html)");
    part.line = 0;
    part.has = false;
    Advance(&part);
  }
}

// Takes its names through Next, so a call after some devices were taken would miss those. A
// failure met here outlasts Rewind, and Next then stays false.
std::vector<std::string> Merged::Roots() {
  std::vector<std::string> roots;
  Device device;
  while (Next(&device))
    roots.push_back(device.root);
  Rewind();
  return roots;
}

bool Merged::Next(Device* device) {
  if (!failure_.empty())
    return false;
  Part* first = nullptr;
  for (Part& part : parts_) {
    // Only a smaller name replaces first, so of equal names the earlier file's stands.
    if (part.has && (first == nullptr || part.device.root < first->device.root))
      first = &part;
  }
  if (first == nullptr)
    return false;
  *device = std::move(first->device);
  std::vector<std::string> also;
  for (Part& part : parts_) {
    // Compared with device->root, as first->device has been moved from. With a, a and b at hand,
    // the second file is named and moves on, and the third keeps b for the next call.
    if (&part != first && part.has && part.device.root == device->root) {
      also.push_back(Printable(part.name));
      Advance(&part);
    }
  }
  Advance(first);
  if (!failure_.empty())
    return false;  // no device stands past a file that failed
  for (const std::string& name : also) {
    if (device->unusable.has_value())
      *device->unusable += "; also in " + name;
    else
      device->findings.push_back({".", "duplicate", "also in " + name + "; the first kept"});
  }
  return true;
}

}  // namespace trellane_tool
