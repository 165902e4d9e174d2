// SPDX-License-Identifier: Apache-2.0
// How the tool shows the texts the library hands out: the JSON objects that
// scripts rely on and the views people read. Each works on a buffer's text
// alone and calls nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_tool {

// The library's counts, as the ints the views count with.
inline constexpr int kEntryChars = static_cast<int>(trellane::catalogue::kEntryChars);
inline constexpr int kTestItems = trellane::catalogue::kTestItems;
inline constexpr int kHistoryCapacity = static_cast<int>(trellane::catalogue::kHistNvEntries);
inline constexpr int kFlags = static_cast<int>(trellane::catalogue::kFdataChars);

// Item n's result character is at 3n - 1: "" past the end, as GetTestNV gives it.
std::string ItemResult(std::string_view test_nv, int item);
// Flag n (1 to 4) is character n - 1: "" past the end.
std::string Flag(std::string_view fdata, int index);
// The whole 3-character entries, oldest first; a shorter tail is not an entry.
std::vector<std::string> HistoryEntries(std::string_view history);

// The objects hold their texts through JsonText.
// {"text", "length", "results": [item 1's, ..., item 90's]}
Json::Value TestNvJson(std::string_view test_nv);
// {"text", "entries": [...], "used", "capacity"}
Json::Value HistoryJson(std::string_view history);
// {"text", "flags": {"1", "2", "3", "4"}}
Json::Value FdataJson(std::string_view fdata);

// The 90 items ten to a row, each its number and result (- past the end),
// then a count of each result character. With colour, P is green, F red and
// N dim.
std::string TestNvGrid(std::string_view test_nv, bool colour);
// How many of the 60 entries are used, then the entries oldest first.
std::string HistoryView(std::string_view history);
// The four flags with their indices.
std::string FdataView(std::string_view fdata);

// Printable ASCII as it is (a backslash doubled), any other byte as \xNN.
std::string Printable(std::string_view bytes);

// The bytes as a JSON string can hold them whatever they are: each byte
// above 0x7f becomes the character of that code, U+0080 to U+00FF, in UTF-8.
std::string JsonText(std::string_view bytes);

}  // namespace trellane_tool
