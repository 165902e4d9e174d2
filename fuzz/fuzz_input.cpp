// SPDX-License-Identifier: Apache-2.0
#include "fuzz_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device_root.h"
#include "nv.h"

namespace trellane_fuzz {

Node FuzzInput::File(size_t most) {
  Node node;
  // Three of the nine values pick the special kinds and the other six a file, so about two thirds
  // of the draws spend input on contents. Value 0 leaves the node as constructed.
  switch (provider_.ConsumeIntegralInRange<int>(0, 8)) {
    case 0:
      break;
    case 1:
      node.kind = Node::kDirectory;
      break;
    case 2:
      node.kind = Node::kLinkLoop;
      break;
    default:
      node.kind = Node::kFile;
      node.bytes = provider_.ConsumeRandomLengthString(most);
  }
  return node;
}

std::string FuzzInput::Text(size_t most) {
  const std::string bytes = provider_.ConsumeRandomLengthString(most);
  // Bytes after the first NUL are consumed but dropped: "ab\0cd" uses up five bytes and gives
  // "ab". strnlen stays within the string when there is no NUL.
  return bytes.substr(0, strnlen(bytes.data(), bytes.size()));
}

int FuzzInput::Number(int low, int high) {
  // One value in four gives any int. The rest reach three past each end, so Number(1, 4) yields -2
  // to 7; low - 3 and high + 3 must not overflow.
  if (provider_.ConsumeIntegralInRange<int>(0, 3) == 0)
    return provider_.ConsumeIntegral<int>();
  return provider_.ConsumeIntegralInRange<int>(low - 3, high + 3);
}

unsigned FuzzInput::UartLevel() {
  return provider_.ConsumeIntegralInRange<unsigned>(0, 3);
}

FileState BaseState() {
  FileState state;
  state["/efs"].kind = Node::kDirectory;
  state[trellane_test::kFactoryDir].kind = Node::kDirectory;
  state[trellane_test::kImeiDir].kind = Node::kDirectory;
  state[trellane_test::kSalesCode] = {Node::kFile, "XAA"};
  return state;
}

namespace {

// The model has the factory directory's chown to 1000:1000 succeed.
bool RequireRoot() {
  if (geteuid() != 0) {
    fprintf(stderr, "the fuzz targets need root\n");
    exit(2);
  }
  return true;
}

}  // namespace

void RunChecked(const FileState& state, const Call& call, unsigned uart_level) {
  // A static initialiser runs once, so the check happens on the first input only, before the root
  // is set up.
  static const bool root_checked = RequireRoot();
  (void)root_checked;
  // One of each for the whole run, the root emptied for each input.
  static trellane_test::CallChecker checker;
  static const char* const parent = getenv("TMPDIR");
  static const trellane_test::DeviceRoot root(parent && *parent ? parent : "/dev/shm");
  // Emptying comes before placing, or files left by the previous input would mix into this state.
  root.Empty();
  trellane_test::Place(root, state);
  const std::vector<std::string> differences = checker.Run(root, call, uart_level);
  if (differences.empty())
    return;
  fprintf(stderr, "%s at UART level %u on:\n", trellane_test::Describe(call).c_str(), uart_level);
  for (const auto& [path, node] : state)
    fprintf(stderr, "  %s: %s\n", path.c_str(), trellane_test::Describe(node).c_str());
  for (const std::string& difference : differences)
    fprintf(stderr, "broken: %s\n", difference.c_str());
  // libFuzzer takes the abort as a crash and keeps the input, so the report has to be printed
  // first.
  abort();
}

}  // namespace trellane_fuzz
