// SPDX-License-Identifier: Apache-2.0
// One device read the way its daemon would read it, in a copy: the first load
// of the Test NV finds what the device holds and rebuilds or restores it, the
// second gives what every later read gives.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "capture.h"
#include "diag/messages.h"
#include "nv_read.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/evidence.h"
#include "report/roots.h"
#include "store/catalogue.h"

namespace trellane_tool {

using namespace trellane::catalogue;

namespace {

// Whether a finding was made at path or at a directory above it.
bool NotedAt(const Device& device, const std::string& path) {
  for (const Finding& finding : device.findings) {
    if (path == finding.path || path.compare(0, finding.path.size() + 1, finding.path + "/") == 0)
      return true;
  }
  return false;
}

void NoteMissing(const EvidenceCopy& copy, Device* device) {
  for (const char* file : {kTestNvPath, kHistNvPath, kFdataPath, kMpsCodePath}) {
    const std::string path = file + 1;
    if (!copy.Holds(file) && !NotedAt(*device, path))
      device->findings.push_back({path, "missing", "missing"});
  }
}

}  // namespace

// The results by item, their counts, and what the History NV says of them:
// the entries replayed as the rebuild replays them (item numbers as atoi
// reads them), with each reset setting the items after those it keeps back to N.
void Derive(Device* device) {
  for (int item = 1; item <= kTestItems; ++item) {
    device->results[item - 1] = ItemResult(device->test_nv, item);
    ++device->counts[TallyOf(device->results[item - 1])];
  }
  std::array<bool, kTestItems> failed{};
  std::array<bool, kTestItems> retested{};
  for (const std::string& entry : HistoryEntries(device->history)) {
    const int number = atoi(entry.substr(0, 2).c_str());
    const std::string result = entry.substr(2, 1);
    if (number >= 1 && number <= kTestItems) {
      const int at = number - 1;
      device->item_history[at].push_back(result);
      retested[at] = retested[at] || (failed[at] && result == "P");
      failed[at] = failed[at] || result == "F";
    } else if (const Reset* reset = FindReset(number)) {
      for (int at = reset->kept; at < kTestItems; ++at) {
        device->item_history[at].push_back("reset " + std::to_string(number));
      }
    }
  }
  for (int at = 0; at < kTestItems; ++at) {
    if (retested[at])
      device->retested.push_back(at + 1);
    const std::vector<std::string>& history = device->item_history[at];
    if (!history.empty() && !device->results[at].empty() &&
        LastWord(history) != device->results[at])
      device->disagreeing.push_back(at + 1);
  }
}

namespace {

void NoteDamage(Device* device) {
  const std::string test_nv = kTestNvPath + 1;
  if (device->found.has_value() && device->found->size() != kTestNvChars) {
    device->findings.push_back(
        {test_nv, "rebuilt",
         std::to_string(device->found->size()) + " characters, not " +
             std::to_string(kTestNvChars) +
             (device->rebuilt ? ": rebuilt from the History NV" : ", and the rebuild failed")});
  }
  if (device->test_nv.empty() && !NotedAt(*device, test_nv))
    device->findings.push_back({test_nv, "unreadable", "does not read, even restored"});
  const size_t tail = device->history.size() % kEntryChars;
  if (tail != 0) {
    device->findings.push_back({kHistNvPath + 1, "history",
                                std::to_string(tail) + " characters at the end make no entry"});
  }
  // The library completes a short Fdata as it reads it, and says so.
  for (const Message& message : device->messages) {
    int length = 0;
    if (sscanf(message.text.c_str(), trellane::diag::kFdataLength, &length) == 1) {
      device->findings.push_back({kFdataPath + 1, "fdata",
                                  "holds " + std::to_string(length) + " of " +
                                      std::to_string(kFlags) +
                                      " flags: completed with the defaults"});
      break;
    }
  }
}

bool Said(const Device& device, const std::string& text) {
  for (const Message& message : device.messages) {
    if (message.text == text)
      return true;
  }
  return false;
}

// What the names of the folder say: a link is read where it leads, and
// said; another name is said on the row and not read again.
void NoteNames(const Root& root, Device* device) {
  if (root.link.has_value()) {
    device->findings.push_back(
        {".", "symlink",
         "the device folder is a symbolic link to " + *root.link + "; read where it leads"});
  }
  for (const auto& [name, link] : root.also) {
    device->findings.push_back(
        {".", "alias",
         "also named " + Printable(name) +
             (link.has_value() ? " (a symbolic link to " + *link + ")" : std::string()) +
             "; read once"});
  }
}

}  // namespace

Tally TallyOf(std::string_view result) {
  if (result.empty())
    return kNone;
  switch (result[0]) {
    case 'P':
      return kPassed;
    case 'F':
      return kFailed;
    case 'N':
      return kNoResult;
    default:
      return kOther;
  }
}

Severity SeverityOf(const Finding& finding) {
  if (finding.kind == "history" || finding.kind == "fdata" || finding.kind == "alias" ||
      finding.kind == "duplicate")
    return kNotice;
  // A missing file is restored with its default; only the Test NV's loss
  // takes the results with it.
  if (finding.kind == "missing")
    return finding.path == kTestNvPath + 1 ? kSerious : kNotice;
  return kSerious;
}

const char* SeverityName(Severity severity) {
  static constexpr const char* kNames[] = {"none", "notice", "serious"};
  return kNames[severity];
}

Severity WorstSeverity(const Device& device) {
  Severity worst = kNoFinding;
  for (const Finding& finding : device.findings)
    worst = std::max(worst, SeverityOf(finding));
  return worst;
}

std::string LastWord(const std::vector<std::string>& history) {
  return history.back().size() == 1 ? history.back() : std::string("N");
}

std::vector<std::pair<size_t, int>> MostFailed(const Totals& totals) {
  std::vector<std::pair<size_t, int>> failed;  // count, item
  for (int item = 1; item <= kTestItems; ++item) {
    if (totals.items[item - 1][kFailed] > 0)
      failed.emplace_back(totals.items[item - 1][kFailed], item);
  }
  std::stable_sort(failed.begin(), failed.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  return failed;
}

namespace {

// The copy this process reads its roots in; made by the process that reads,
// since a report that starts workers reads none itself.
std::unique_ptr<EvidenceCopy>& ThisProcessCopy() {
  static std::unique_ptr<EvidenceCopy> copy;
  return copy;
}

void ReadCopy(const Root& root, Device* out) {
  Device& device = *out;
  NoteNames(root, &device);
  std::unique_ptr<EvidenceCopy>& copy = ThisProcessCopy();
  if (copy == nullptr)
    copy = std::make_unique<EvidenceCopy>();
  if (!copy->Copy(root, &device))
    return;
  NoteMissing(*copy, &device);
  const bool test_nv_copied = copy->Holds(kTestNvPath);

  TakeMessages();  // whatever came before belongs to no device
  const std::optional<std::string> first = ReadTestNvText();
  const std::optional<std::string> held = ReadTestNvText();
  device.test_nv = held.value_or("");
  if (test_nv_copied && first.has_value()) {
    device.found = *first;
    device.rebuilt = *first != device.test_nv && device.test_nv.size() == kTestNvChars;
    device.length_found = first->size();
    for (const auto& [path, size] : device.sizes) {
      if (path == kTestNvPath + 1 && size > *device.length_found)
        device.length_found = size;
    }
  }
  device.history = ReadHistoryText().value_or("");
  device.fdata = ReadFdataText().value_or("");
  device.mps_code = ReadText(kMpsCodePath, kMpsCodeChars).value_or("");
  device.messages = TakeMessages();
  char restoring[sizeof(trellane::diag::kRestoring) + sizeof(kTestNvPath)];
  snprintf(restoring, sizeof(restoring), trellane::diag::kRestoring, kTestNvPath);
  device.restored = !test_nv_copied && Said(device, restoring);

  NoteDamage(&device);
  Derive(&device);
}

}  // namespace

void EndReading() {
  ThisProcessCopy().reset();
}

Device ReadDevice(const Root& root) {
  Device device;
  device.root = root.path;
  ReadCopy(root, &device);
  if (!device.unusable.has_value())
    return device;
  // A root that is not read is its name and its reason alone, which then
  // carries what its names say.
  std::string reason = *device.unusable;
  if (root.link.has_value())
    reason = "a symbolic link to " + *root.link + ": " + reason;
  for (size_t i = 0; i < root.also.size(); ++i)
    reason += (i == 0 ? "; also named " : ", ") + Printable(root.also[i].first);
  Device unusable;
  unusable.root = root.path;
  unusable.unusable = reason;
  return unusable;
}

}  // namespace trellane_tool
