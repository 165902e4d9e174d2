// The built library exports the public names and nothing else.
#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

std::set<std::string> DynamicSymbols(const char* library) {
  const std::string command = std::string("nm -D --defined-only --format=posix ") + library;
  FILE* nm = popen(command.c_str(), "r");
  std::set<std::string> names;
  if (nm == nullptr)
    return names;
  char name[512];
  char type;
  // Each line: name type value [size]; the version node itself is an absolute symbol.
  while (fscanf(nm, "%511s %c %*[^\n]", name, &type) == 2) {
    if (type == 'A')
      continue;
    std::string symbol = name;
    symbol = symbol.substr(0, symbol.find('@'));
    names.insert(symbol);
  }
  EXPECT_EQ(pclose(nm), 0) << command;
  return names;
}

TEST(Exports, ExactlyThePublicNames) {
  const std::set<std::string> expected = {
      "gPrintLogLevel",
      "gUartFd",
      "SetTextToFilenVerify",
      "GetText",
      "RecoverTestNVByUsingHistNV",
      "GetTestNV",
      "GetFullTestNV",
      "supportExpandedNV",
      "SetTestNV",
      "SetFullTestNV",
      "InitTestNVFiles",
      "AppendHistory",
      "GetFullHistNv",
      "DelHistNv",
      "GetFdata",
      "SetFdata",
      "GetFullFdata",
      "SetFullFdata",
      "LogPrintUart",
      "GetLogLevel",
  };
  EXPECT_EQ(DynamicSymbols(TRELLANE_LIBRARY), expected);
}

}  // namespace
