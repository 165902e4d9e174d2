// Which roots a report covers. A pulled root is any directory with an efs
// entry in it; a directory without one is taken as a lot of roots, one level
// down, when a root is among its folders. Whatever names no root at all is
// kept, to be reported as unusable.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cli.h"
#include "report/roots.h"

namespace trellane_tool {
namespace {

std::string Join(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// Any entry named efs counts, so that a root whose efs/ is a link or a file
// becomes a row that says so rather than vanishing from the lot.
bool HoldsEfs(const std::string& path) {
  struct stat info;
  return lstat(Join(path, "efs").c_str(), &info) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void AddRoots(const std::string& argument, std::vector<std::string>* roots) {
  if (HoldsEfs(argument) || !IsDirectory(argument)) {
    roots->push_back(argument);
    return;
  }
  // A lot is a directory with a root in it; then each folder in it is a
  // device's, and one without efs (a failed pull) is a row that says so.
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(argument.c_str()), closedir);
  std::vector<std::string> folders;
  bool found = false;
  if (directory != nullptr) {
    while (const struct dirent* entry = readdir(directory.get())) {
      const std::string child = Join(argument, entry->d_name);
      if (entry->d_name[0] == '.')
        continue;
      if (HoldsEfs(child)) {
        folders.push_back(child);
        found = true;
      } else if (IsDirectory(child)) {
        folders.push_back(child);
      }
    }
  }
  if (found)
    roots->insert(roots->end(), folders.begin(), folders.end());
  else
    roots->push_back(argument);  // read as a root, it says what is wrong with it
}

}  // namespace

std::vector<std::string> ListRoots(const Args& args, std::istream& in) {
  std::vector<std::string> roots;
  for (const std::string& argument : args) {
    if (argument != "-") {
      AddRoots(argument, &roots);
      continue;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (!line.empty())
        AddRoots(line, &roots);
    }
  }
  std::sort(roots.begin(), roots.end());
  roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
  return roots;
}

}  // namespace trellane_tool
