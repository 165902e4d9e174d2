// SPDX-License-Identifier: Apache-2.0
#include "capture.h"

#include <android/log.h>

#include <cstdio>
#include <utility>

#include "log_hook.h"
#include "nv_view.h"

namespace trellane_tool {
namespace {

// Keeps the captured messages in one list for the whole process and turns messages into text or
// JSON. RecordMessage appends to the list, CapturedMessages refers to it in place and TakeMessages
// empties it, so a reference from CapturedMessages sees later appends and is empty after a take.
// The formatting functions work only on what they are passed.
std::vector<Message>& Messages() {
  // Built on the first call, so a message recorded while other statics are still being set up
  // finds a list.
  static std::vector<Message> messages;
  return messages;
}

}  // namespace

std::string WithoutLineEnd(std::string text) {
  // Strips every trailing \r and \n, not just one: "a\r\n\n" becomes "a", and a text of line ends
  // alone becomes empty.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

void RecordMessage(Message message) {
  Messages().push_back(std::move(message));
}

void CaptureMessages(bool to_stderr) {
  InstallLogHook(to_stderr);
}

const std::vector<Message>& CapturedMessages() {
  return Messages();
}

std::vector<Message> TakeMessages() {
  std::vector<Message> taken;
  taken.swap(Messages());
  return taken;
}

const char* BufferName(int buffer_id) {
  return buffer_id == LOG_ID_RADIO ? "radio" : "main";
}

std::string PriorityName(int priority) {
  switch (priority) {
    case ANDROID_LOG_VERBOSE:
      return "VERBOSE";
    case ANDROID_LOG_DEBUG:
      return "DEBUG";
    case ANDROID_LOG_INFO:
      return "INFO";
    case ANDROID_LOG_WARN:
      return "WARN";
    case ANDROID_LOG_ERROR:
      return "ERROR";
    case ANDROID_LOG_FATAL:
      return "FATAL";
    default:
      return "PRIORITY " + std::to_string(priority);
  }
}

Json::Value MessagesToJson(const std::vector<Message>& messages) {
  Json::Value array(Json::arrayValue);
  for (const Message& message : messages) {
    Json::Value entry(Json::objectValue);
    entry["buffer"] = BufferName(message.buffer_id);
    entry["priority"] = message.priority;
    entry["priority_name"] = PriorityName(message.priority);
    entry["tag"] = message.tag;
    entry["text"] = JsonText(message.text);
    array.append(std::move(entry));
  }
  return array;
}

std::vector<Message> Folded(const std::vector<Message>& messages) {
  std::vector<Message> folded;
  for (size_t i = 0; i < messages.size(); ++i) {
    const Message& message = messages[i];
    // The look back is into the input, not the folded list: of main "x", radio "x", radio "x" the
    // first and last stay, as the last follows a radio message. Tags are not compared.
    const bool twin =
        i > 0 && message.buffer_id == LOG_ID_RADIO && messages[i - 1].buffer_id != LOG_ID_RADIO &&
        messages[i - 1].priority == message.priority && messages[i - 1].text == message.text;
    if (!twin)
      folded.push_back(message);
  }
  return folded;
}

std::string MessageLine(const Message& message) {
  // By number, not liblog's name: the library logs each recorded entry at 6,
  // ERROR to liblog, which a sound record is not.
  return message.tag + " (library priority " + std::to_string(message.priority) +
         "): " + Printable(WithoutLineEnd(message.text));
}

}  // namespace trellane_tool
