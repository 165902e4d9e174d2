// SPDX-License-Identifier: Apache-2.0
// System properties: libcutils on the device, an in-process table on hosts.
#pragma once

#ifdef __ANDROID__
#include <cutils/properties.h>
#else
#define PROPERTY_VALUE_MAX 92
extern "C" {
int property_get(const char* key, char* value, const char* default_value);
int property_set(const char* key, const char* value);
}
#endif
