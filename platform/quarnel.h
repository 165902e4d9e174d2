// SPDX-License-Identifier: Apache-2.0
// The parts of the device maker's factory utility library (libquarnel.so)
// that the library calls; the host stand-in under host/quarnel implements them.
#pragma once

extern "C" {

// Makes one directory level; -1 means it was not made, and errno says why.
int QuarnelMakeDirectory(const char* path, int mode);

// Upper-cases the ASCII letters of text in place.
char* QuarnelStrupr(char* text);

// Asks for a diagnostic state dump; kind 3 is the one for a damaged Test NV.
int QuarnelDumpState(int kind);
}
