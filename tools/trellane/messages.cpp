/*
 * Keeps the messages that the log hook hands over in one list for the whole process, in order of
 * arrival, and renders them as JSON. CaptureMessages has to come first, as it installs the hook.
 * CapturedMessages lends the live list, which TakeMessages empties by a swap.
 */
#include "messages.h"

#include <android/log.h>

#include <utility>

#include "log_hook.h"
#include "nv_view.h"

namespace trellane_tool {
namespace {

std::vector<Message>& Messages() {
  static std::vector<Message> messages;
  return messages;
}

}  // namespace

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
  // Any id but the radio buffer's, -1 included, is said as main.
  return buffer_id == LOG_ID_RADIO ? "radio" : "main";
}

Json::Value MessagesToJson(const std::vector<Message>& messages) {
  Json::Value array(Json::arrayValue);
  for (const Message& message : messages) {
    Json::Value entry(Json::objectValue);
    entry["buffer"] = BufferName(message.buffer_id);
    entry["priority"] = message.priority;
    entry["tag"] = message.tag;
    entry["text"] = JsonText(message.text);
    array.append(std::move(entry));
  }
  return array;
}

}  // namespace trellane_tool
