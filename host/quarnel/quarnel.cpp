// SPDX-License-Identifier: Apache-2.0
// Host stand-in for the device maker's factory utility library.
#include <android/log.h>

#include "quarnel.h"
#include "host_sysroot.h"

int QuarnelMakeDirectory(const char* path, int mode) {
  return trellane_host::MakeDirectoryInRoot(path, static_cast<mode_t>(mode)) == 0 ? 0 : -1;
}

char* QuarnelStrupr(char* text) {
  for (char* c = text; *c != '\0'; ++c) {
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  }
  return text;
}

// Makes a dump request visible in logs and tests.
int QuarnelDumpState(int kind) {
  __android_log_print(ANDROID_LOG_DEBUG, "Quarnel", "QuarnelDumpState(%d)", kind);
  return 0;
}
