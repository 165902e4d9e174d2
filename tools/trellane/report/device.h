// SPDX-License-Identifier: Apache-2.0
// One device as the report read it, what its findings weigh, and the totals
// the report keeps across devices.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "capture.h"
#include "nv_view.h"

namespace trellane_tool {

// What an engineer should look at in a device's files: a library file missing
// or damaged, or an entry that was not copied and so never reached the library.
struct Finding {
  std::string path;  // under the root, as "efs/FactoryApp/test_nv"
  std::string kind;  // one word for scripts: missing, symlink, fifo, rebuilt, ...
  std::string text;  // for people: "a symbolic link to /x, not followed"
};

// How much a finding weighs: a notice is what a device restores by itself (a
// missing MPS code or Fdata, a short History NV, an Fdata short of flags) or
// a folder named twice; serious is evidence that was lost, altered or could
// not be trusted (a rebuilt Test NV, a link, a file longer than the library
// reads).
enum Severity { kNoFinding, kNotice, kSerious };
Severity SeverityOf(const Finding& finding);
const char* SeverityName(Severity severity);  // "none", "notice", "serious"

// How a result character counts, in the order of the totals.
enum Tally { kPassed, kFailed, kNoResult, kOther, kNone, kTallies };
Tally TallyOf(std::string_view result);  // "P", "F", "N", any other character, ""

struct Device {
  std::string root;
  std::optional<std::string> unusable;  // why the root could not be read at all
  // Findings of the folder itself have the path "." (a device folder that is
  // a symbolic link: kind symlink; another name given for it: kind alias).
  std::vector<Finding> findings;
  // The size of each file copied, under the root, as the root holds it, in
  // the order copied (read back from JSON: in path order; no output shows the order).
  std::vector<std::pair<std::string, unsigned long long>> sizes;
  // The Test NV as the first read gave it; none when there was no file to copy.
  std::optional<std::string> found;
  // The Test NV's length as the root holds it: found's length, or the file's
  // size where it is longer than the library reads; none with found.
  std::optional<unsigned long long> length_found;
  bool rebuilt = false;   // a Test NV of the wrong length rebuilt from the History NV
  bool restored = false;  // no Test NV was copied: the library restored it, from the History NV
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

// Fills in the fields derived from the others (results to counts), as every
// read does; a device read back from JSON gets them so too.
void Derive(Device* device);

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

// The items that failed on any device, as (devices, item), most devices
// first and, among as many, in item order.
std::vector<std::pair<size_t, int>> MostFailed(const Totals& totals);

struct Root;

// Reads one root: copies its evidence into the process's scratch copy, in
// place of the root read before, and reads the copy through the library with
// its messages captured. Any failure with this root, the copy's included (no
// space, no descriptor left), is the device's: its finding or, with the
// reason, unusable. A folder named more than once is read once, its other
// names findings.
Device ReadDevice(const Root& root);
// Once a process has read its last root: removes its copy and points the
// library back where it was.
void EndReading();

}  // namespace trellane_tool
