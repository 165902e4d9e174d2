/* Compiled as C: the header declares exactly these signatures, and the globals
 * start at their load-time values. */
#include <stdio.h>

#include "trellane.h"

int main(void) {
  void (*set_text)(const char*, const char*, char*) = SetTextToFilenVerify;
  void (*print_uart)(const char*, ...) = LogPrintUart;
  int (*get_level)(void) = GetLogLevel;
  unsigned int* level = &gPrintLogLevel;
  int* uart = &gUartFd;
  if (!set_text || !print_uart || !get_level) return 1;
  if (*level != 0 || *uart != -1) {
    fprintf(stderr, "globals at load: gPrintLogLevel %u, gUartFd %d\n", *level, *uart);
    return 1;
  }
  return 0;
}
