// SPDX-License-Identifier: Apache-2.0
// Which roots a report covers. A pulled root is any directory with an efs
// entry in it; a directory without one is taken as a lot of roots, one level
// down, when a root is among its folders, or when none is but it holds
// folders and nothing of a root's (a lot whose every pull failed). Whatever
// names no root at all is kept, to be reported as unusable. A folder is one
// device however it is named: by the identity of the folder opened.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "nv_view.h"
#include "report/roots.h"
#include "scratch/entry_copy.h"
#include "store/catalogue.h"

namespace trellane_tool {
namespace {

std::string Join(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool HoldsEfs(const std::string& path) {
  struct stat info;
  return LookAtEfs(AT_FDCWD, path, &info) == 0;
}

// Whether the directory holds anything a root holds at its top (system/, as
// the library's paths begin): then it is a root whose pull went wrong, not a
// lot.
bool HoldsRootEntries(const std::string& path) {
  for (const trellane::catalogue::ReadFile& file : trellane::catalogue::kReadFiles) {
    const std::string top(file.path + 1, strcspn(file.path + 1, "/"));
    if (Exists(Join(path, top)))
      return true;
  }
  return false;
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
  // A lot's folders are each a device's; one without efs (a failed pull) is
  // a row that says so. A hidden folder is a device when it holds efs/, and
  // otherwise none of the lot's (a .cache, a .Trash).
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(argument.c_str()), closedir);
  std::vector<std::string> folders;
  bool found = false;
  if (directory != nullptr) {
    while (const struct dirent* entry = readdir(directory.get())) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..")
        continue;
      const std::string child = Join(argument, name);
      if (HoldsEfs(child)) {
        folders.push_back(child);
        found = true;
      } else if (name[0] != '.' && IsDirectory(child)) {
        folders.push_back(child);
      }
    }
  }
  if (found || (!folders.empty() && !HoldsRootEntries(argument)))
    roots->insert(roots->end(), folders.begin(), folders.end());
  else
    roots->push_back(argument);  // read as a root, it says what is wrong with it
}

// The name without what names the same folder again at its end ("/", "/."),
// so that a link there is seen as the link it is.
std::string Trimmed(std::string path) {
  for (;;) {
    if (path.size() > 1 && path.back() == '/')
      path.pop_back();
    else if (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0)
      path.resize(path.size() - 2);
    else
      return path;
  }
}

struct Named {
  std::string path;
  std::optional<std::string> link;
  bool identified = false;
  std::pair<dev_t, ino_t> identity;
};

Named Look(const std::string& path) {
  Named named{path, std::nullopt, false, {}};
  const std::string trimmed = Trimmed(path);
  struct stat info;
  if (lstat(trimmed.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    named.link = LinkTargetOf(trimmed);
  // Never waits: a FIFO named as a root is no directory, and opens not.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    if (fstat(fd, &info) == 0) {
      named.identified = true;
      named.identity = {info.st_dev, info.st_ino};
    }
    close(fd);
  }
  return named;
}

}  // namespace

std::string LinkTargetOf(const std::string& path) {
  char target[4096];
  const ssize_t length = readlink(path.c_str(), target, sizeof(target));
  return length < 0 ? std::string("?") : Printable(std::string_view(target, length));
}

std::vector<Root> ListRoots(const Args& args, std::istream& in) {
  std::vector<std::string> paths;
  for (const std::string& argument : args) {
    if (argument != "-") {
      AddRoots(argument, &paths);
      continue;
    }
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r')
        line.pop_back();
      if (!line.empty())
        AddRoots(line, &paths);
    }
  }
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  // Every name of one folder, in name order; the row goes by the first that
  // is not a link, and the others are said on it.
  std::map<std::pair<dev_t, ino_t>, std::vector<Named>> folders;
  std::vector<Root> roots;
  for (const std::string& path : paths) {
    Named named = Look(path);
    if (named.identified) {
      folders[named.identity].push_back(std::move(named));
      continue;
    }
    Root root;
    root.path = path;
    root.link = named.link;
    roots.push_back(std::move(root));
  }
  for (auto& [identity, names] : folders) {
    const auto first = std::find_if(names.begin(), names.end(),
                                    [](const Named& named) { return !named.link.has_value(); });
    if (first != names.end())
      std::rotate(names.begin(), first, first + 1);  // to the front, the others in order
    Root root;
    root.path = names.front().path;
    root.link = names.front().link;
    root.identified = true;
    root.device = identity.first;
    root.inode = identity.second;
    for (size_t i = 1; i < names.size(); ++i)
      root.also.emplace_back(names[i].path, names[i].link);
    std::sort(root.also.begin(), root.also.end());
    roots.push_back(std::move(root));
  }
  std::sort(roots.begin(), roots.end(),
            [](const Root& a, const Root& b) { return a.path < b.path; });
  return roots;
}

}  // namespace trellane_tool
