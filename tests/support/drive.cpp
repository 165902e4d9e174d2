// Runs one library call in a process of its own, so that a test can run it
// under strace. Prints the caller's buffer on the first line, then the events
// the call logged.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "calls.h"
#include "log_capture.h"
#include "trellane.h"

int main(int argc, char** argv) {
  char buffer[trellane_test::kCallBufferBytes] = "(untouched)";
  const std::function<void()> call =
      trellane_test::BindCall(std::vector<std::string>(argv + 1, argv + argc), buffer);
  if (!call) {
    fputs(trellane_test::CallUsage().c_str(), stderr);
    return 2;
  }
  // Without a sysroot the call would reach the machine's real /efs.
  const char* sysroot = getenv("TRELLANE_SYSROOT");
  if (sysroot == nullptr || sysroot[0] == '\0') {
    fprintf(stderr, "trellane_drive: TRELLANE_SYSROOT is not set\n");
    return 2;
  }

  trellane_test::LogCapture capture;
  // LogPrintUart's lines go somewhere; at level 0 no library message reaches them.
  gUartFd = open("/dev/null", O_WRONLY);
  (void)!access(trellane_test::kCallBegins, F_OK);
  call();
  (void)!access(trellane_test::kCallEnds, F_OK);
  const std::string events = trellane_test::EncodeEvents(capture.events());
  printf("%s\n%s", buffer, events.c_str());
  return 0;
}
