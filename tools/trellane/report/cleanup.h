// What the report leaves behind only while it runs: the copy of the device
// being read and the outputs not yet complete; likewise a reading command's
// copy of its root on a host. Each is named here while it exists, so that
// SIGINT, SIGTERM, SIGHUP and SIGPIPE remove it before the signal ends the
// process as it would have without the copy.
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
void ForgetRemoval(int slot);

// Removes the directory path and everything under it, without following a
// link; safe in a signal handler.
void RemoveTree(const char* path);

}  // namespace trellane_tool
