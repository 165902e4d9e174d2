// SPDX-License-Identifier: Apache-2.0
#include "nv_read.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "capture.h"
#include "diag/messages.h"
#include "store/catalogue.h"
#include "trellane.h"

namespace trellane_tool {

using namespace trellane::catalogue;

namespace {

// Wraps the library's reads so that a failed one is told from an empty text. ReadWith fills a
// buffer with this byte, notes how many messages are captured and runs the read; a buffer without
// a NUL, or a failure message captured since, means no result. The public readers differ only in
// the export called, the buffer size and the path looked for in the messages.
constexpr char kUnread = '\x7f';

// Whether a message since the first `since` says that the open or the read
// call of path failed.
bool ReadFailed(const std::string& path, size_t since) {
  const std::string operation = trellane::diag::kReadOperation;
  // With the closing parenthesis in the prefix, a failure of /a/bc is not taken for one of /a/b.
  const std::string failures[] = {operation + ": open(" + path + ") failed",
                                  operation + ": read(" + path + ") failed"};
  const std::vector<Message>& messages = CapturedMessages();
  for (size_t i = since; i < messages.size(); ++i) {
    for (const std::string& failure : failures) {
      if (messages[i].text.compare(0, failure.size(), failure) == 0)
        return true;
    }
  }
  return false;
}

std::optional<std::string> ReadWith(const std::function<void(char*)>& read, size_t size,
                                    const std::string& path) {
  std::vector<char> buffer(size, kUnread);
  const size_t since = CapturedMessages().size();
  read(buffer.data());
  // The search for a NUL also guards the line below, which builds the string up to the first one.
  // A read that writes only a NUL gives an empty string, not nullopt.
  if (std::find(buffer.begin(), buffer.end(), '\0') == buffer.end() || ReadFailed(path, since))
    return std::nullopt;
  return std::string(buffer.data());
}

}  // namespace

std::optional<int> TestNvLengthSince(size_t since) {
  const std::vector<Message>& messages = CapturedMessages();
  for (size_t i = since; i < messages.size(); ++i) {
    int length = 0;
    if (sscanf(messages[i].text.c_str(), trellane::diag::kTestNvLength, &length) == 1)
      return length;
  }
  return std::nullopt;
}

std::optional<std::string> ReadTestNvText() {
  return ReadWith(GetFullTestNV, TRELLANE_TEST_NV_SIZE, kTestNvPath);
}

std::optional<std::string> ReadHistoryText() {
  return ReadWith(GetFullHistNv, TRELLANE_HIST_NV_SIZE, kHistNvPath);
}

std::optional<std::string> ReadFdataText() {
  return ReadWith(GetFullFdata, TRELLANE_FDATA_SIZE, kFdataPath);
}

// The one byte beyond most leaves room for the NUL.
std::optional<std::string> ReadText(const std::string& path, int most) {
  return ReadWith([&](char* buffer) { GetText(path.c_str(), most, buffer); },
                  static_cast<size_t>(most) + 1, path);
}

}  // namespace trellane_tool
