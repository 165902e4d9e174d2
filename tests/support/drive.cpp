// Runs one library call in a process of its own, so that a test can run it
// under strace's fault injection. Prints the caller's buffer on the first line,
// then the events the call logged.
#include <cstdio>
#include <cstring>
#include <string>

#include "log_capture.h"
#include "trellane.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: trellane_drive write PATH TEXT\n");
    return 2;
  }
  trellane_test::LogCapture capture;
  char buffer[4096] = "(untouched)";
  const std::string op = argv[1];
  if (op == "write" && argc == 4) {
    SetTextToFilenVerify(argv[2], argv[3], buffer);
  } else {
    fprintf(stderr, "trellane_drive: unknown call %s\n", argv[1]);
    return 2;
  }
  const std::string events = trellane_test::EncodeEvents(capture.events());
  printf("%s\n%s", buffer, events.c_str());
  return 0;
}
