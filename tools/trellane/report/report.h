// SPDX-License-Identifier: Apache-2.0
// trellane report: device roots as pulled from many devices, each copied into
// a fresh sysroot and read there through the library, shown side by side as a
// page, CSV and JSON. What the report keeps across roots is the per-item
// totals and the names of the flagged roots; each device is written out as
// soon as it is read. It runs on hosts alone: the device's tool has no report.
//
// The pieces, in the order a run meets them:
//   command.cpp             the command: the roots, the outputs, one device at a time
//   roots.h, roots.cpp      which roots the arguments name
//   device.h, read_device.cpp
//                           one device read in its copy, its findings and their
//                           weight, the totals across devices
//   evidence.h, evidence.cpp
//                           the copy of a root's evidence, links never followed
//   scratch.h, scratch.cpp  the scratch directory the library is pointed at,
//                           and the bounded copy of one file; the reading
//                           commands' copy on hosts (root_choice_host.cpp)
//                           is made with them too
//   cleanup.h, cleanup.cpp  what a signal removes while the report runs
//   sinks.h                 the outputs: plain_sinks.cpp (lines for people,
//                           JSON, CSV) and page.cpp (the HTML page)
//   output_file.h, output_file.cpp
//                           the files written for --csv and --html, put in
//                           place only when complete
//   error.h                 the report's own failures, apart from a device's
#pragma once

#include "cli.h"

namespace trellane_tool {

Action Report(const Args& args, UsageError* refusal);

}  // namespace trellane_tool
