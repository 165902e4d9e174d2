// SPDX-License-Identifier: Apache-2.0
#include "nv_view.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace trellane_tool {
namespace {

// Turns the raw texts of the Test NV, the History NV and the Fdata into JSON objects and into
// views for a terminal. ItemResult, Flag and HistoryEntries cut a text into its parts, and both
// forms are built from them, so they agree on what is missing. Bytes of a text reach JSON through
// JsonText and a view through Printable. No function keeps state, and a short or odd text is shown
// rather than refused.
constexpr int kItemsPerRow = 10;
constexpr int kEntriesPerRow = 15;
constexpr char kMissing[] = "-";

constexpr char kGreen[] = "\033[32m";
constexpr char kRed[] = "\033[31m";
constexpr char kDim[] = "\033[2m";
constexpr char kReset[] = "\033[0m";

// nullptr means no colour: TestNvGrid then leaves out the reset sequence too.
const char* ResultColour(char result) {
  switch (result) {
    case 'P':
      return kGreen;
    case 'F':
      return kRed;
    case 'N':
      return kDim;
    default:
      return nullptr;
  }
}

std::string Number(int n) {
  char text[16];
  snprintf(text, sizeof(text), "%02d", n);
  return text;
}

// P, F and N first, then any other character in byte order.
int CountOrder(char result) {
  switch (result) {
    case 'P':
      return 0;
    case 'F':
      return 1;
    case 'N':
      return 2;
    default:
      // The cast keeps a char above 0x7f from going negative, and adding 3 puts these bytes after
      // the three named ones, each with a key of its own.
      return 3 + static_cast<unsigned char>(result);
  }
}

}  // namespace

std::string ItemResult(std::string_view test_nv, int item) {
  // Item 1 is at index 2 and item 90 at 269. An item of 0 would wrap to the largest size_t and so
  // give the empty string too.
  const size_t at = static_cast<size_t>(item) * kEntryChars - 1;
  return at < test_nv.size() ? std::string(1, test_nv[at]) : std::string();
}

std::string Flag(std::string_view fdata, int index) {
  const size_t at = static_cast<size_t>(index) - 1;
  return at < fdata.size() ? std::string(1, fdata[at]) : std::string();
}

std::vector<std::string> HistoryEntries(std::string_view history) {
  std::vector<std::string> entries;
  // Of 7 characters, entries start at 0 and 3; the seventh is left out.
  for (size_t at = 0; at + kEntryChars <= history.size(); at += kEntryChars)
    entries.emplace_back(history.substr(at, kEntryChars));
  return entries;
}

Json::Value TestNvJson(std::string_view test_nv) {
  Json::Value object(Json::objectValue);
  object["text"] = JsonText(test_nv);
  // Counted in the record's own bytes, while JsonText may turn one of them into two.
  object["length"] = static_cast<Json::UInt>(test_nv.size());
  Json::Value results(Json::arrayValue);
  for (int item = 1; item <= kTestItems; ++item)
    results.append(JsonText(ItemResult(test_nv, item)));
  object["results"] = std::move(results);
  return object;
}

Json::Value HistoryJson(std::string_view history) {
  Json::Value object(Json::objectValue);
  object["text"] = JsonText(history);
  Json::Value entries(Json::arrayValue);
  for (const std::string& entry : HistoryEntries(history))
    entries.append(JsonText(entry));
  // The count must be taken before entries is moved from on the next line.
  object["used"] = entries.size();
  object["entries"] = std::move(entries);
  object["capacity"] = kHistoryCapacity;
  return object;
}

Json::Value FdataJson(std::string_view fdata) {
  Json::Value object(Json::objectValue);
  object["text"] = JsonText(fdata);
  Json::Value flags(Json::objectValue);
  for (int index = 1; index <= kFlags; ++index)
    flags[std::to_string(index)] = JsonText(Flag(fdata, index));
  object["flags"] = std::move(flags);
  return object;
}

std::string TestNvGrid(std::string_view test_nv, bool colour) {
  std::string view = "Test NV: " + std::to_string(test_nv.size()) + " of " +
                     std::to_string(kTestItems * kEntryChars) + " characters\n";
  std::map<int, std::pair<char, int>> counts;  // by CountOrder: the character and its count
  int missing = 0;
  for (int item = 1; item <= kTestItems; ++item) {
    view += "  " + Number(item) + " ";
    const std::string result = ItemResult(test_nv, item);
    if (result.empty()) {
      ++missing;
      view += kMissing;
    } else {
      // The colour is chosen from the raw character, but its Printable form is what gets shown, so
      // a control byte in the record cannot steer the terminal.
      const char* start = colour ? ResultColour(result[0]) : nullptr;
      if (start != nullptr)
        view += start;
      view += Printable(result);
      if (start != nullptr)
        view += kReset;
      std::pair<char, int>& count = counts[CountOrder(result[0])];
      count.first = result[0];
      ++count.second;
    }
    if (item % kItemsPerRow == 0)
      view += "\n";
  }
  // The map iterates in CountOrder's order: 2 F, 80 P and 8 items past the end give "Results: 80
  // P, 2 F, 8 missing".
  std::string tally;
  for (const auto& [order, count] : counts) {
    tally += (tally.empty() ? "" : ", ") + std::to_string(count.second) + " " +
             Printable(std::string(1, count.first));
  }
  if (missing > 0)
    tally += (tally.empty() ? "" : ", ") + std::to_string(missing) + " missing";
  return view + "Results: " + (tally.empty() ? "none" : tally) + "\n";
}

std::string HistoryView(std::string_view history) {
  const std::vector<std::string> entries = HistoryEntries(history);
  std::string view = "History NV: " + std::to_string(entries.size()) + " of " +
                     std::to_string(kHistoryCapacity) + " entries used" +
                     (entries.empty() ? "" : ", oldest first") + "\n";
  for (size_t i = 0; i < entries.size(); ++i) {
    view += (i % kEntriesPerRow == 0 ? "  " : " ") + Printable(entries[i]);
    // A row ends after 15 entries or with the last one: 16 entries make rows of 15 and 1, and
    // exactly 15 leave no blank line.
    if (i % kEntriesPerRow == kEntriesPerRow - 1 || i + 1 == entries.size())
      view += "\n";
  }
  // 8 characters make two entries and a tail of 2.
  const size_t tail = history.size() % kEntryChars;
  if (tail != 0)
    view += "  and " + std::to_string(tail) +
            " characters that make no entry: " + Printable(history.substr(history.size() - tail)) +
            "\n";
  return view;
}

std::string FdataView(std::string_view fdata) {
  std::string view = "Fdata:";
  for (int index = 1; index <= kFlags; ++index) {
    const std::string flag = Flag(fdata, index);
    view += "  " + std::to_string(index) + " " + (flag.empty() ? kMissing : Printable(flag));
  }
  return view + "\n";
}

std::string Printable(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // Doubling the backslash keeps a text that really holds the characters \x41 apart from an
    // escaped byte.
    if (c == '\\') {
      text += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      text += c;
    } else {
      char escaped[8];
      snprintf(escaped, sizeof(escaped), "\\x%02x", byte);
      text += escaped;
    }
  }
  return text;
}

std::string JsonText(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      text += c;
    } else {
      // The top two bits go into the lead byte and the low six into the next: 0xe9 becomes 0xc3
      // 0xa9.
      text += static_cast<char>(0xc0 | (byte >> 6));
      text += static_cast<char>(0x80 | (byte & 0x3f));
    }
  }
  return text;
}

}  // namespace trellane_tool
