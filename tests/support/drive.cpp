// Runs one library call in a process of its own, so that a test can run it
// under strace's fault injection. Prints the caller's buffer on the first
// line, then the events the call logged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

int Usage() {
  for (const Call& call : kCalls)
    fprintf(stderr, "usage: trellane_drive %s %s\n", call.name, call.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  const std::string op = argv[1];
  const Call* call = nullptr;
  for (const Call& known : kCalls) {
    if (op == known.name)
      call = &known;
  }
  if (call == nullptr || argc != call->arguments + 2)
    return Usage();
  // Without a sysroot the call would reach the machine's real /efs.
  const char* sysroot = getenv("TRELLANE_SYSROOT");
  if (sysroot == nullptr || sysroot[0] == '\0') {
    fprintf(stderr, "trellane_drive: TRELLANE_SYSROOT is not set\n");
    return 2;
  }
  const char* a = argc > 2 ? argv[2] : "";
  char* b = argc > 3 ? argv[3] : nullptr;

  trellane_test::LogCapture capture;
  char buffer[4096] = "(untouched)";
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
    snprintf(buffer, sizeof(buffer), "%s", a);
    SetFullFdata(buffer);
  }
  const std::string events = trellane_test::EncodeEvents(capture.events());
  printf("%s\n%s", buffer, events.c_str());
  return 0;
}
