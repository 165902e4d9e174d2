#include "nv_read.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "trellane.h"

namespace trellane_tool {
namespace {

constexpr char kUnread = '\x7f';

std::optional<std::string> TextOf(const std::vector<char>& buffer) {
  if (std::find(buffer.begin(), buffer.end(), '\0') == buffer.end())
    return std::nullopt;
  return std::string(buffer.data());
}

std::optional<std::string> ReadWith(void (*read)(char*), size_t size) {
  std::vector<char> buffer(size, kUnread);
  read(buffer.data());
  return TextOf(buffer);
}

}  // namespace

std::optional<std::string> LoadTestNv() {
  return ReadWith(GetFullTestNV, TRELLANE_TEST_NV_SIZE);
}

std::optional<std::string> LoadHistory() {
  return ReadWith(GetFullHistNv, TRELLANE_HIST_NV_SIZE);
}

std::optional<std::string> LoadFdata() {
  return ReadWith(GetFullFdata, TRELLANE_FDATA_SIZE);
}

std::optional<std::string> ReadText(const std::string& path, int most) {
  std::vector<char> buffer(std::max<size_t>(static_cast<size_t>(most) + 1, TRELLANE_TEST_NV_SIZE),
                           kUnread);
  GetText(path.c_str(), most, buffer.data());
  return TextOf(buffer);
}

}  // namespace trellane_tool
