/* SPDX-License-Identifier: Apache-2.0 */
/* A program of a platform team's that takes the installed library: it records
 * a result and reads it back. */
#include <stdio.h>

#include <trellane.h>

int main(void) {
  char result[] = "p";
  char out[TRELLANE_RESULT_SIZE] = "";
  char item[TRELLANE_TEST_NV_SIZE] = "";
  char history[TRELLANE_HIST_NV_SIZE] = "";

  InitTestNVFiles();
  SetTestNV(12, result, out);
  GetTestNV(12, item);
  GetFullHistNv(history);
  printf("recorded %s, reads %s, history %s\n", out, item, history);
  return 0;
}
