#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_sysroot.h"

namespace trellane_host {
namespace {

bool IsDot(const char* component, size_t length) {
  return length == 1 && component[0] == '.';
}

bool IsDotDot(const char* component, size_t length) {
  return length == 2 && component[0] == '.' && component[1] == '.';
}

// Drops the last component of out[0, *length): first the empty ones that
// doubled slashes left, then one named one. At the root there is none to drop.
void DropLastComponent(const char* out, size_t* length) {
  while (*length > 0 && out[*length - 1] == '/')
    --*length;
  while (*length > 0 && out[*length - 1] != '/')
    --*length;
  if (*length > 0)
    --*length;
}

}  // namespace

bool NormaliseDevicePath(const char* path, char* out, size_t size) {
  if (size == 0) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (path[0] == '\0') {
    out[0] = '\0';
    return true;
  }
  // out[0, length) holds "/" and a component for each one kept so far.
  size_t length = 0;
  bool ends_in_directory = false;
  const char* component = path[0] == '/' ? path + 1 : path;
  for (;;) {
    const char* end = strchr(component, '/');
    const size_t component_length = end ? static_cast<size_t>(end - component) : strlen(component);
    ends_in_directory = false;
    if (IsDot(component, component_length)) {
      ends_in_directory = true;
    } else if (IsDotDot(component, component_length)) {
      DropLastComponent(out, &length);
      ends_in_directory = true;
    } else {
      if (length + 1 + component_length >= size) {
        errno = ENAMETOOLONG;
        return false;
      }
      out[length++] = '/';
      memcpy(out + length, component, component_length);
      length += component_length;
    }
    if (end == nullptr)
      break;
    component = end + 1;
  }
  // The root, and a path that ended in "." or "..", name a directory.
  if (length == 0 || (ends_in_directory && out[length - 1] != '/')) {
    if (length + 1 >= size) {
      errno = ENAMETOOLONG;
      return false;
    }
    out[length++] = '/';
  }
  out[length] = '\0';
  return true;
}

bool MapToSysroot(const char* path, char* out, size_t size) {
  const char* root = getenv(kSysrootVariable);
  if (root == nullptr)
    root = "";
  const size_t root_length = strlen(root);
  if (root_length >= size) {
    errno = ENAMETOOLONG;
    return false;
  }
  memcpy(out, root, root_length);
  return NormaliseDevicePath(path, out + root_length, size - root_length);
}

}  // namespace trellane_host
