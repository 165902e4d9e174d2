// SPDX-License-Identifier: Apache-2.0
// The library's messages of one run, captured through liblog's logger hook,
// so that a command can show them on stderr and hand them to scripts as JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <json/json.h>

namespace trellane_tool {

struct Message {
  int buffer_id;  // liblog's log id: the radio buffer, or the main log (its id or -1 for default)
  int priority;
  std::string tag;
  std::string text;
};

// Makes liblog hand every message of this process to the capture, down to
// debug. With to_stderr each message is also printed as liblog's own stderr
// logger prints it; on the device every message still goes to logd as well.
void CaptureMessages(bool to_stderr);

// Every message sent since CaptureMessages, in the order sent.
const std::vector<Message>& CapturedMessages();

// Hands over the messages captured so far and forgets them, so that a run
// over many devices keeps only those of the device at hand.
std::vector<Message> TakeMessages();

// "radio" for the radio buffer, "main" for everything else liblog took.
const char* BufferName(int buffer_id);

// liblog's name of a priority: "DEBUG", "ERROR", ...; "PRIORITY n" for another.
std::string PriorityName(int priority);

// [{"buffer", "priority", "priority_name", "tag", "text"}, ...] in the order given.
Json::Value MessagesToJson(const std::vector<Message>& messages);

// The messages with each radio twin (the copy the library sends to the radio
// buffer right after the main one) left out.
std::vector<Message> Folded(const std::vector<Message>& messages);

// One message as -v shows it: "TAG (library priority 6): text".
std::string MessageLine(const Message& message);

// What a user must know of the library's messages, in the tool's words: a
// repair, a restoration, a failure.
struct Notice {
  std::string text;
  bool read_failed;     // the library's read of a file failed: no answer can stand on it
  bool repair = false;  // a file restored or rebuilt
};

// Whether text is a message of the library's format (one of
// src/diag/messages.h's, so that a change of its text there changes what is
// matched here), with what its conversions stand for in *fields: a %s the
// characters up to the one that follows it in the format, a %d a number.
bool MatchesFormat(std::string_view format, std::string_view text,
                   std::vector<std::string>* fields);

// From here on the Test NV's rebuild is said as the record a reading
// command answers from: it read the record again after the rebuild.
void SayAnsweredFromRebuild();

// The notices of these messages in their order, each once.
std::vector<Notice> Notices(const std::vector<Message>& messages);

// The notices with each text kept at its first place only: that one failed
// a read when any of its repeats did.
std::vector<Notice> EachOnce(std::vector<Notice> notices);

}  // namespace trellane_tool
