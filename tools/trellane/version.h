// SPDX-License-Identifier: Apache-2.0
// The tool's version is the library's, from the public header's numbers, so
// that no build file restates it.
#pragma once

#include "trellane.h"

#define TRELLANE_VERSION_TEXT_(major, minor, patch) #major "." #minor "." #patch
#define TRELLANE_VERSION_TEXT(major, minor, patch) TRELLANE_VERSION_TEXT_(major, minor, patch)
#define TRELLANE_VERSION \
  TRELLANE_VERSION_TEXT(TRELLANE_VERSION_MAJOR, TRELLANE_VERSION_MINOR, TRELLANE_VERSION_PATCH)
