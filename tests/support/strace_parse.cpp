// SPDX-License-Identifier: Apache-2.0
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "strace.h"

namespace trellane_test {
namespace {

// A quoted string with every byte as \xHH, as -xx writes it.
std::string DecodeHex(const std::string& token) {
  std::string bytes;
  for (size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '\\' && i + 3 < token.size() && token[i + 1] == 'x') {
      bytes += static_cast<char>(std::strtol(token.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    }
  }
  return bytes;
}

// The top-level arguments of "name(a, b, {c, d}, [e])".
std::vector<std::string> SplitArguments(const std::string& text) {
  std::vector<std::string> arguments;
  std::string current;
  int depth = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      current += c;
      if (c == '\\' && i + 1 < text.size()) {
        current += text[++i];
      } else if (c == '"') {
        quoted = false;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '(' || c == '{' || c == '[' || c == '<') {
      ++depth;
    } else if (c == ')' || c == '}' || c == ']' || c == '>') {
      --depth;
    } else if (c == ',' && depth == 0) {
      arguments.push_back(current);
      current.clear();
      if (i + 1 < text.size() && text[i + 1] == ' ')
        ++i;
      continue;
    }
    current += c;
  }
  if (!current.empty())
    arguments.push_back(current);
  return arguments;
}

// The path of "3<...>" or of a quoted path argument; "" for anything else.
std::string PathOf(const std::string& argument) {
  if (!argument.empty() && argument[0] == '"')
    return DecodeHex(argument);
  const size_t open = argument.find('<');
  if (open != std::string::npos && open > 0 && argument.back() == '>')
    return DecodeHex(argument.substr(open));
  return "";
}

// The device path of a host path under host_dir; "" for one outside it.
std::string DeviceOfHostPath(const std::string& host, const std::string& host_dir) {
  if (host.compare(0, host_dir.size(), host_dir) == 0 &&
      (host.size() == host_dir.size() || host[host_dir.size()] == '/'))
    return host.substr(host_dir.size());
  return "";
}

// A flag word of openat2's struct open_how: "{flags=O_RDONLY|O_PATH, resolve=...}".
std::string OpenHowFlags(const std::string& how) {
  const size_t start = how.find("flags=");
  if (start == std::string::npos)
    return "";
  const size_t end = how.find_first_of(",}", start);
  return how.substr(start + 6, end == std::string::npos ? std::string::npos : end - start - 6);
}

}  // namespace

std::vector<std::string> TraceOptions() {
  return {"-y", "-xx", "-s", "65536"};
}

std::vector<Syscall> ParseTrace(const std::string& record, const std::string& host_dir) {
  std::vector<Syscall> calls;
  // The device path of each O_PATH descriptor the host's root resolution holds.
  std::map<long long, std::string> resolved;
  std::istringstream lines(record);
  std::string line;
  while (std::getline(lines, line)) {
    // "PID name(arguments) = result"
    const size_t name_start = line.find(' ');
    const size_t open = line.find('(');
    if (name_start == std::string::npos || open == std::string::npos || open < name_start)
      continue;
    const size_t close = line.rfind(") = ");
    if (close == std::string::npos || close < open)
      continue;
    Syscall call;
    call.name = line.substr(name_start + 1, open - name_start - 1);
    while (!call.name.empty() && call.name[0] == ' ')
      call.name.erase(0, 1);
    const std::vector<std::string> arguments =
        SplitArguments(line.substr(open + 1, close - open - 1));
    const std::string result = line.substr(close + 4);
    call.killed = result.compare(0, 1, "?") == 0;
    call.injected = result.find("(INJECTED)") != std::string::npos;
    call.result = call.killed ? -1 : std::strtoll(result.c_str(), nullptr, 10);

    // The path argument: the second after a directory descriptor, else the first.
    const bool at_call = call.name == "openat" || call.name == "newfstatat" ||
                         call.name == "statx" || call.name == "mkdirat" ||
                         call.name == "fchownat" || call.name == "fchmodat" ||
                         call.name == "fstatat64";
    const size_t path_index = at_call ? 1 : 0;
    if (arguments.size() > path_index)
      call.path = DeviceOfHostPath(PathOf(arguments[path_index]), host_dir);
    // An empty path with AT_EMPTY_PATH names the descriptor itself.
    if (at_call && arguments.size() > 1 && DecodeHex(arguments[1]).empty() &&
        arguments[1].size() == 2)
      call.path = DeviceOfHostPath(PathOf(arguments[0]), host_dir);
    if (call.name == "mkdirat" && arguments.size() > 1 && arguments[1].size() > 2)
      call.path = DeviceOfHostPath(PathOf(arguments[0]), host_dir) + "/" + DecodeHex(arguments[1]);
    // renameat on the parents' descriptors: each path is its directory and its name.
    if ((call.name == "renameat" || call.name == "renameat2") && arguments.size() > 3) {
      call.path = DeviceOfHostPath(PathOf(arguments[0]), host_dir) + "/" + DecodeHex(arguments[1]);
      call.to = DeviceOfHostPath(PathOf(arguments[2]), host_dir) + "/" + DecodeHex(arguments[3]);
    }
    if (call.name == "openat2" && arguments.size() > 2) {
      // On the root's descriptor: the path is the device path as the library gave it.
      call.path = DecodeHex(arguments[1]);
      call.flags = OpenHowFlags(arguments[2]);
      if (call.result >= 0 && call.flags.find("O_PATH") != std::string::npos)
        resolved[call.result] = call.path;
    }
    // chmod through a resolved descriptor's link in /proc.
    constexpr char kSelfFd[] = "/proc/self/fd/";
    if (call.name == "chmod" && !arguments.empty()) {
      const std::string named = DecodeHex(arguments[0]);
      if (named.compare(0, sizeof(kSelfFd) - 1, kSelfFd) == 0) {
        const auto found =
            resolved.find(std::strtoll(named.c_str() + sizeof(kSelfFd) - 1, nullptr, 10));
        call.path = found == resolved.end() ? "" : found->second;
      }
    }
    if (call.name == "openat" && arguments.size() > 2)
      call.flags = arguments[2];
    if (call.name == "openat")
      call.fd = call.result;
    else if (!at_call && !arguments.empty() && isdigit(static_cast<unsigned char>(arguments[0][0])))
      call.fd = std::strtoll(arguments[0].c_str(), nullptr, 10);
    if (call.name == "write" && arguments.size() > 1)
      call.data = DecodeHex(arguments[1]);
    if (call.name == "lseek")
      call.offset = call.result;
    if (call.name == "_llseek" && arguments.size() > 2)
      call.offset = std::strtoll(arguments[2].c_str() + 1, nullptr, 10);
    calls.push_back(call);
  }
  return calls;
}

}  // namespace trellane_test
