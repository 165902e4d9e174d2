// SPDX-License-Identifier: Apache-2.0
// Host stand-in for the device's system properties: an in-process table, as
// the platform's own host builds keep them.
#include <cstdio>
#include <cstring>

#include "properties.h"

namespace {

constexpr size_t kMaxProperties = 64;
constexpr size_t kKeyBytes = 128;

struct Property {
  char key[kKeyBytes];
  char value[PROPERTY_VALUE_MAX];
};

Property gProperties[kMaxProperties];
size_t gPropertyCount = 0;

Property* Find(const char* key) {
  for (size_t i = 0; i < gPropertyCount; ++i) {
    if (strcmp(gProperties[i].key, key) == 0)
      return &gProperties[i];
  }
  return nullptr;
}

// Copies at most PROPERTY_VALUE_MAX - 1 characters and terminates.
int CopyValue(char* dest, const char* src) {
  const int length = snprintf(dest, PROPERTY_VALUE_MAX, "%s", src);
  return length < PROPERTY_VALUE_MAX ? length : PROPERTY_VALUE_MAX - 1;
}

}  // namespace

// As on the device, a property set to the empty text reads as unset.
int property_get(const char* key, char* value, const char* default_value) {
  const Property* found = Find(key);
  if (found != nullptr && found->value[0] != '\0')
    return CopyValue(value, found->value);
  if (default_value == nullptr) {
    value[0] = '\0';
    return 0;
  }
  return CopyValue(value, default_value);
}

int property_set(const char* key, const char* value) {
  if (strlen(key) >= kKeyBytes || strlen(value) >= PROPERTY_VALUE_MAX)
    return -1;
  Property* slot = Find(key);
  if (slot == nullptr) {
    if (gPropertyCount == kMaxProperties)
      return -1;
    slot = &gProperties[gPropertyCount++];
    snprintf(slot->key, sizeof(slot->key), "%s", key);
  }
  snprintf(slot->value, sizeof(slot->value), "%s", value);
  return 0;
}
