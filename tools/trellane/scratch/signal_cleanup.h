// SPDX-License-Identifier: Apache-2.0
// What the tool leaves behind only while it runs: a reading command's copy
// of its root on a host; the report's copy of the device being read and its
// outputs not yet complete. Each is named here while it exists, so that
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove it before the signal ends the
// process as it would have without the copy. Each is also named after the
// process that made it, so that a later run removes what a killed one left.
#pragma once

#include <string>

namespace trellane_tool {

// Installs the handlers; the signals then still end the process, with their
// usual status, once what is named here is removed.
void RemoveOnSignal();

// Blocks the four signals for its lifetime: a path made and named inside is
// never made without being named.
class SignalsHeld {
 public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Names path (a file, or a directory removed with all it holds) to be removed
// on a signal; returns its slot, or -1 when every slot is taken.
int NameForRemoval(const std::string& path, bool tree);
// Names the directory open as fd to be removed on a signal with all it
// holds, by its descriptor and wherever it has been moved; the slot, or -1.
int NameDirectoryForRemoval(int fd);
void ForgetRemoval(int slot);

// Removes the directory path and everything under it, without following a
// link; safe in a signal handler.
void RemoveTree(const char* path);

// Removes everything in the directory open as fd, at any depth, without
// following a link and without leaving it, then the directory itself under
// the name it has now, when that name is still this directory. Ends on any
// tree; safe in a signal handler.
void RemoveDirectory(int fd);

// Removes everything in the directory open as fd, as RemoveDirectory does,
// and leaves the directory itself.
void EmptyDirectory(int fd);

// "PID-": what a temporary name made by this process carries after its lead,
// before mkdtemp's or mkstemp's six characters.
std::string ProcessTag();

// Removes each entry of directory named lead + PID + "-" + six characters
// that this user owns and whose process is no longer running: a file, or
// with tree a directory and all it holds. A link is never followed.
void RemoveLeftBehind(const std::string& directory, const std::string& lead, bool tree);

}  // namespace trellane_tool
