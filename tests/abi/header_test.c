/* SPDX-License-Identifier: Apache-2.0 */
/* Compiled as C: the header declares exactly these signatures, and the globals
 * start at their load-time values. */
#include <stddef.h>
#include <stdio.h>

#include "trellane.h"

int main(void) {
  /* Each assignment goes without a cast, so the compiler compares the header's declaration with
     the type spelled out here and diagnoses a mismatch. A changed signature therefore shows when
     this is compiled, not when it runs. */
  void (*set_text)(const char*, const char*, char*) = SetTextToFilenVerify;
  void (*get_text)(const char*, int, char*) = GetText;
  void (*recover)(void) = RecoverTestNVByUsingHistNV;
  void (*get_item)(int, char*) = GetTestNV;
  void (*get_record)(char*) = GetFullTestNV;
  int (*expanded)(void) = supportExpandedNV;
  void (*set_item)(int, char*, char*) = SetTestNV;
  void (*set_record)(const char*) = SetFullTestNV;
  void (*init)(void) = InitTestNVFiles;
  void (*append)(const char*) = AppendHistory;
  void (*get_history)(char*) = GetFullHistNv;
  void (*del_history)(char*) = DelHistNv;
  void (*get_flag)(int, char*) = GetFdata;
  void (*set_flag)(int, const char*, char*) = SetFdata;
  void (*get_flags)(char*) = GetFullFdata;
  void (*set_flags)(char*) = SetFullFdata;
  void (*print_uart)(const char*, ...) = LogPrintUart;
  int (*get_level)(void) = GetLogLevel;
  /* Gathering the pointers uses every one of them, so the program refers to each function and does
     not link if one is undefined. */
  const void* all[] = {(const void*)set_text,  (const void*)get_text,    (const void*)recover,
                       (const void*)get_item,  (const void*)get_record,  (const void*)expanded,
                       (const void*)set_item,  (const void*)set_record,  (const void*)init,
                       (const void*)append,    (const void*)get_history, (const void*)del_history,
                       (const void*)get_flag,  (const void*)set_flag,    (const void*)get_flags,
                       (const void*)set_flags, (const void*)print_uart,  (const void*)get_level};
  size_t i;
  for (i = 0; i < sizeof(all) / sizeof(all[0]); ++i) {
    if (all[i] == NULL)
      return 1;
  }
  /* The pointer types check the globals' declared types in the same way, unsigned int and int. */
  unsigned int* level = &gPrintLogLevel;
  int* uart = &gUartFd;
  /* Up to here only addresses were taken and no library function called, so these are still the
     values from loading: level 0 and descriptor -1. */
  if (*level != 0 || *uart != -1) {
    fprintf(stderr, "globals at load: gPrintLogLevel %u, gUartFd %d\n", *level, *uart);
    return 1;
  }
  return 0;
}
