// SPDX-License-Identifier: Apache-2.0
#include "nv.h"

#include <cstdio>

namespace trellane_test {

// Two digits are a minimum width: 7 with 'P' gives "07P", but 100 gives four characters and would
// shift every later entry. The buffer holds even the longest int, 11 characters, plus the result
// and the NUL.
std::string Entry(int item, char result) {
  char entry[16];
  snprintf(entry, sizeof(entry), "%02d%c", item, result);
  return entry;
}

std::string DefaultRecord() {
  return AllResults('N');
}

// 90 entries of 3 characters make the 270 of a full record.
std::string AllResults(char result) {
  std::string record;
  for (int item = 1; item <= 90; ++item)
    record += Entry(item, result);
  return record;
}

std::string RecordWith(std::initializer_list<std::pair<int, char>> results) {
  std::string record = DefaultRecord();
  // Each entry's result is its third character: item 1 is at index 2, item 90 at 269. Items
  // outside 1 to 90 would index outside the record; of repeated items the last wins.
  for (const auto& [item, result] : results)
    record[3 * item - 1] = result;
  return record;
}

// 60 entries of 3 characters make 180, the length at which the model's AppendHistory drops the
// oldest entry.
std::string FullWindow() {
  std::string window;
  for (int item = 1; item <= 60; ++item)
    window += Entry(item, 'P');
  return window;
}

Event Restoring(std::string_view path) {
  return Debug("GetText Error and restore data: " + std::string(path));
}

Event OpenFailed(std::string_view path) {
  return Debug("SetTextToFilenVerify Error : " + std::string(path));
}

Event OpenReadFailed(std::string_view path, std::string_view error) {
  return Error("GetText: open(" + std::string(path) + ") failed: " + std::string(error));
}

Event ReadFailed(std::string_view path, std::string_view error) {
  return Error("GetText: read(" + std::string(path) + ") failed: " + std::string(error));
}

Event WriteFailed(std::string_view path, int length, int count) {
  return Error("write fail(" + std::string(path) + ") : source len(" + std::to_string(length) +
               "), write len(" + std::to_string(count) + ")");
}

// The line feed belongs to the expected text, since events compare it exactly.
Event FsyncFailed(std::string_view error) {
  return Error("Fsync failed: -1(" + std::string(error) + ")\n");
}

Event DirectoryFailed(std::string_view call, std::string_view dir, std::string_view error) {
  return Error("SetTextToFilenVerify: " + std::string(call) + "(" + std::string(dir) +
               ") failed: " + std::string(error));
}

Event Temp(std::string_view entry) {
  return Error("temp : " + std::string(entry));
}

Event InPlaceFailed(std::string_view call, std::string_view error) {
  return Error("SetTestNV: " + std::string(call) +
               "(/efs/FactoryApp/test_nv) failed: " + std::string(error));
}

Event InPlaceShort(int written) {
  return Error("SetTestNV: write(/efs/FactoryApp/test_nv) wrote " + std::to_string(written) +
               " of 3 bytes");
}

Event WrongLength(int length) {
  return Error("The length of Test NV is " + std::to_string(length) +
               ". Test NV will be recovered by using History NV.");
}

Event ShortFdata(int length) {
  return Error("The length of Fdata is " + std::to_string(length) +
               ". Fdata will be completed with its defaults.");
}

// The doubled slash is part of the message, so kTestNv cannot be used here.
Event Recovered(const std::string& echo) {
  return Debug("RecoverTestNVByUsingHistNV : recover(//efs/FactoryApp/test_nv) : " + echo);
}

// Vectors of events compare position by position, so this order is part of the expectation.
std::vector<Event> LengthRecovery(int length, const std::string& echo) {
  return {WrongLength(length), Dump(), Recovered(echo)};
}

std::string FilledBuffer(size_t size) {
  return std::string(size, kFill);
}

std::string FilledBufferHolding(size_t size, const std::string& text) {
  std::string bytes = FilledBuffer(size);
  // Replaces one byte more than the text, for the NUL: size 6 and "ab" give "ab", a NUL and "###".
  // The text must be shorter than size, or the result grows beyond the buffer it stands for.
  bytes.replace(0, text.size() + 1, text + '\0');
  return bytes;
}

}  // namespace trellane_test
