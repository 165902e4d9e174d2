/* SPDX-License-Identifier: Apache-2.0 */
/*
 * What a host daemon does with the library: bring the NV files into shape,
 * record a result for test item 12, and read back what is stored.
 */
#include <stdio.h>
#include <unistd.h>

#include "trellane.h"

int main(void) {
  char result[] = "p";
  char out[TRELLANE_SET_OUT_SIZE] = "";
  char record[TRELLANE_TEST_NV_SIZE] = "";
  char history[TRELLANE_HIST_NV_SIZE] = "";
  char flags[TRELLANE_FDATA_SIZE] = "";

  /* Errors and debug messages to the "UART": here, standard error. */
  gUartFd = STDERR_FILENO;
  gPrintLogLevel = (unsigned int)GetLogLevel();

  InitTestNVFiles();
  SetTestNV(12, result, out);
  GetFullTestNV(record);
  GetFullHistNv(history);
  GetFullFdata(flags);

  printf("recorded item 12: %s\n", out);
  printf("test_nv: %s\n", record);
  printf("hist_nv: %s\n", history);
  printf("fdata:   %s\n", flags);
  return 0;
}
