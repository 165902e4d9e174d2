// SPDX-License-Identifier: Apache-2.0
// The built library exports the public names and nothing else.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "elf.h"

namespace trellane_test {
namespace {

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
  // Set equality fails in both directions, on an export that is not listed and on a listed name
  // that is gone. Data symbols count like functions, which is why gPrintLogLevel and gUartFd are
  // in the list; its order does not matter.
  EXPECT_EQ(DefinedDynamicSymbols(TRELLANE_LIBRARY), expected);
}

}  // namespace
}  // namespace trellane_test
