// SPDX-License-Identifier: Apache-2.0
// The library's messages of one run, captured through liblog's logger hook,
// so that a command can show them on stderr and hand them to scripts as JSON.
#pragma once

#include <string>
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

// A message's text without the line ending the library may end it with.
std::string WithoutLineEnd(std::string text);

// One message as -v shows it: "TAG (library priority 6): text".
std::string MessageLine(const Message& message);

}  // namespace trellane_tool
