// SPDX-License-Identifier: Apache-2.0
#include "log_capture.h"

#include <android/log.h>

#include <sstream>

namespace trellane_test {
namespace {

// liblog's logger is a plain function without a user pointer, so the capture's lines have to be
// reachable through a global. It is null whenever no LogCapture exists.
std::vector<LogLine>* gLines = nullptr;

void Capture(const struct __android_logger_data* data, const char* message) {
  if (gLines == nullptr)
    return;
  // A message may carry a null tag, from which a std::string must not be built, so it is stored as
  // empty.
  gLines->push_back({data->buffer_id, data->priority, data->tag ? data->tag : "", message});
}

constexpr char kMainTag[] = "AT_Quennel";
constexpr char kRadioTag[] = "ATQ";
constexpr int kRadioBuffer = 1;
// The separators are control characters so that ordinary messages can hold spaces, colons and line
// feeds. A text containing either one would be split wrongly on decoding.
constexpr char kFieldEnd = '\x1f';
constexpr char kEventEnd = '\x1e';

}  // namespace

std::ostream& operator<<(std::ostream& out, const Event& event) {
  out << '{';
  if (!event.tag.empty())
    out << event.tag << ' ';
  return out << event.priority << " \"" << event.text << "\"}";
}

LogCapture::LogCapture() {
  gLines = new std::vector<LogLine>;
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(Capture);
}

LogCapture::~LogCapture() {
  // The logger is replaced before the lines are deleted, so that no later message reaches Capture
  // through a freed vector.
  __android_log_set_logger(__android_log_stderr_logger);
  delete gLines;
  gLines = nullptr;
}

const std::vector<LogLine>& LogCapture::lines() const {
  return *gLines;
}

void LogCapture::Clear() {
  gLines->clear();
}

std::vector<Event> LogCapture::events() const {
  std::vector<Event> events;
  const std::vector<LogLine>& lines = *gLines;
  for (size_t i = 0; i < lines.size(); ++i) {
    const LogLine& line = lines[i];
    if (line.tag != kMainTag) {
      events.push_back({line.tag, line.priority, line.text});
      continue;
    }
    // The radio copy must directly follow the main line with equal priority and text. Main "x" at
    // 3 then radio "x" at 3 gives one event, and the extra step of i skips the copy; with "y" in
    // the radio line, the result is an UNPAIRED event and a second one tagged "ATQ".
    const bool paired = i + 1 < lines.size() && line.buffer_id != kRadioBuffer &&
                        lines[i + 1].buffer_id == kRadioBuffer && lines[i + 1].tag == kRadioTag &&
                        lines[i + 1].priority == line.priority && lines[i + 1].text == line.text;
    events.push_back({paired ? "" : "UNPAIRED", line.priority, line.text});
    if (paired)
      ++i;
  }
  return events;
}

std::string EncodeEvents(const std::vector<Event>& events) {
  std::string bytes;
  for (const Event& event : events) {
    bytes +=
        event.tag + kFieldEnd + std::to_string(event.priority) + kFieldEnd + event.text + kEventEnd;
  }
  return bytes;
}

std::vector<Event> DecodeEvents(const std::string& bytes) {
  std::vector<Event> events;
  std::istringstream in(bytes);
  std::string record;
  while (std::getline(in, record, kEventEnd)) {
    const size_t first = record.find(kFieldEnd);
    const size_t second = record.find(kFieldEnd, first + 1);
    // An empty tag puts the first separator at 0, giving back an empty string. Input must come
    // from EncodeEvents: without a number between the separators, std::stoi throws.
    events.push_back({record.substr(0, first),
                      std::stoi(record.substr(first + 1, second - first - 1)),
                      record.substr(second + 1)});
  }
  return events;
}

}  // namespace trellane_test
