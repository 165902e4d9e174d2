// Runs one library call in a process of its own, so that a test can run it
// under strace's fault injection, a file size limit or a kill. Prints the
// caller's buffer on the first line, then the events the call logged, then,
// with --uart, a group separator and what the call wrote to the UART.
//
//   trellane_drive [--buffer BYTES] [--uart LEVEL] CALL ARGS...
//
// --buffer hands the call a buffer of exactly BYTES bytes filled with '#' and
// prints all of them as they are afterwards; without it the buffer holds
// "(untouched)" and only its text is printed. --uart sets gPrintLogLevel to
// LEVEL and gUartFd to a pipe.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "log_capture.h"
#include "trellane.h"

namespace {

struct Call {
  const char* name;
  int arguments;
  const char* usage;
};

constexpr Call kCalls[] = {
    {"write", 2, "PATH TEXT"},   {"gettext", 2, "PATH BOUND"},
    {"recover", 0, ""},          {"gettestnv", 1, "ITEM"},
    {"getfulltestnv", 0, ""},    {"settestnv", 2, "ITEM TEXT"},
    {"setfulltestnv", 1, "REC"}, {"init", 0, ""},
    {"append", 1, "ENTRY"},      {"gethist", 0, ""},
    {"delhist", 0, ""},          {"getfdata", 1, "INDEX"},
    {"setfdata", 2, "INDEX V"},  {"getfullfdata", 0, ""},
    {"setfullfdata", 1, "TEXT"},
};

constexpr char kFill = '#';
constexpr char kUartSeparator = '\x1d';
constexpr size_t kDefaultBufferBytes = 4096;

int Usage() {
  fprintf(stderr, "usage: trellane_drive [--buffer BYTES] [--uart LEVEL] CALL ARGS...\n");
  for (const Call& call : kCalls)
    fprintf(stderr, "  CALL ARGS: %s %s\n", call.name, call.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  size_t buffer_bytes = 0;
  int uart_level = -1;
  while (first + 1 < argc && strncmp(argv[first], "--", 2) == 0) {
    if (strcmp(argv[first], "--buffer") == 0) {
      buffer_bytes = strtoul(argv[first + 1], nullptr, 10);
    } else if (strcmp(argv[first], "--uart") == 0) {
      uart_level = atoi(argv[first + 1]);
    } else {
      return Usage();
    }
    first += 2;
  }
  if (argc <= first)
    return Usage();
  const std::string op = argv[first];
  const Call* call = nullptr;
  for (const Call& known : kCalls) {
    if (op == known.name)
      call = &known;
  }
  if (call == nullptr || argc != first + call->arguments + 1)
    return Usage();
  // Without a sysroot the call would reach the machine's real /efs.
  const char* sysroot = getenv("TRELLANE_SYSROOT");
  if (sysroot == nullptr || sysroot[0] == '\0') {
    fprintf(stderr, "trellane_drive: TRELLANE_SYSROOT is not set\n");
    return 2;
  }
  const char* a = argc > first + 1 ? argv[first + 1] : "";
  char* b = argc > first + 2 ? argv[first + 2] : nullptr;

  int uart[2] = {-1, -1};
  if (uart_level >= 0) {
    if (pipe2(uart, O_NONBLOCK | O_CLOEXEC) != 0)
      return 3;
    gUartFd = uart[1];
    gPrintLogLevel = static_cast<unsigned int>(uart_level);
  }

  // Exactly the size asked for, on the heap, so that AddressSanitizer builds
  // catch a write past the caller's buffer.
  const size_t bytes = buffer_bytes > 0 ? buffer_bytes : kDefaultBufferBytes;
  const std::unique_ptr<char[]> storage(new char[bytes]);
  char* buffer = storage.get();
  if (buffer_bytes > 0) {
    memset(buffer, kFill, bytes);
  } else {
    memset(buffer, 0, bytes);
    snprintf(buffer, bytes, "(untouched)");
  }

  trellane_test::LogCapture capture;
  if (op == "write")
    SetTextToFilenVerify(a, b, buffer);
  if (op == "gettext")
    GetText(a, atoi(b), buffer);
  if (op == "recover")
    RecoverTestNVByUsingHistNV();
  if (op == "gettestnv")
    GetTestNV(atoi(a), buffer);
  if (op == "getfulltestnv")
    GetFullTestNV(buffer);
  if (op == "settestnv")
    SetTestNV(atoi(a), b, buffer);
  if (op == "setfulltestnv")
    SetFullTestNV(a);
  if (op == "init")
    InitTestNVFiles();
  if (op == "append")
    AppendHistory(a);
  if (op == "gethist")
    GetFullHistNv(buffer);
  if (op == "delhist")
    DelHistNv(buffer);
  if (op == "getfdata")
    GetFdata(atoi(a), buffer);
  if (op == "setfdata")
    SetFdata(atoi(a), b, buffer);
  if (op == "getfullfdata")
    GetFullFdata(buffer);
  if (op == "setfullfdata") {
    if (strlen(a) >= bytes)
      return 2;
    memcpy(buffer, a, strlen(a) + 1);
    SetFullFdata(buffer);
  }
  const std::string events = trellane_test::EncodeEvents(capture.events());
  if (buffer_bytes > 0) {
    fwrite(buffer, 1, bytes, stdout);
  } else {
    fputs(buffer, stdout);
  }
  printf("\n%s", events.c_str());
  if (uart_level >= 0) {
    std::string written;
    char chunk[4096];
    ssize_t count;
    while ((count = read(uart[0], chunk, sizeof(chunk))) > 0)
      written.append(chunk, static_cast<size_t>(count));
    printf("%c", kUartSeparator);
    fwrite(written.data(), 1, written.size(), stdout);
  }
  return 0;
}
