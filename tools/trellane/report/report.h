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
//   merge.h, merge.cpp      the --jsonl files of partial runs, read in place of roots
//   workers.h, workers.cpp  the roots read in worker processes, handed back in order
//   device.h, read_device.cpp
//                           one device read in its copy, its findings and their
//                           weight, the totals across devices
//   device_json.h, device_json.cpp
//                           a device as JSON and back: --json, --jsonl, the workers
//   evidence.h, evidence.cpp
//                           the copy of a root's evidence, links never followed
//   sinks.h                 the outputs: plain_sinks.cpp (lines for people,
//                           JSON, CSV) and page.cpp (the HTML page)
//   output_file.h, output_file.cpp
//                           the files written for --csv and --html, put in
//                           place only when complete
//
// The copy's scratch directory, the bounded copy of a root's files and what
// a signal removes are the tool's scratch room (../scratch/), which the
// reading commands' copy on hosts uses too. The command's action, Report, is
// declared with the other commands' (commands_shared.h), so that the command
// table includes nothing of the report.
#pragma once
