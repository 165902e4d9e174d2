#include "nv.h"

#include <cstdio>

namespace trellane_test {

std::string DefaultRecord() {
  return AllResults('N');
}

std::string AllResults(char result) {
  std::string record;
  char entry[8];
  for (int item = 1; item <= 90; ++item) {
    snprintf(entry, sizeof(entry), "%02d%c", item, result);
    record += entry;
  }
  return record;
}

std::string RecordWith(std::initializer_list<std::pair<int, char>> results) {
  std::string record = DefaultRecord();
  for (const auto& [item, result] : results)
    record[3 * item - 1] = result;
  return record;
}

Event Restoring(std::string_view path) {
  return Debug("GetText Error and restore data: " + std::string(path));
}

Event OpenFailed(std::string_view path) {
  return Debug("SetTextToFilenVerify Error : " + std::string(path));
}

Event ReadFailed(std::string_view path, std::string_view error) {
  return Error("GetText: read(" + std::string(path) + ") failed: " + std::string(error));
}

Event WrongLength(int length) {
  return Error("The length of Test NV is " + std::to_string(length) +
               ". Test NV will be recovered by using History NV.");
}

Event Recovered(const std::string& echo) {
  return Debug("RecoverTestNVByUsingHistNV : recover(//efs/FactoryApp/test_nv) : " + echo);
}

std::vector<Event> LengthRecovery(int length, const std::string& echo) {
  return {WrongLength(length), Dump(), Recovered(echo)};
}

std::string FilledBuffer(size_t size) {
  return std::string(size, kFill);
}

std::string FilledBufferHolding(size_t size, const std::string& text) {
  std::string bytes = FilledBuffer(size);
  bytes.replace(0, text.size() + 1, text + '\0');
  return bytes;
}

}  // namespace trellane_test
