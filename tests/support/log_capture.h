// SPDX-License-Identifier: Apache-2.0
// Captures every message sent through liblog, with its buffer, priority and tag.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace trellane_test {

struct LogLine {
  int buffer_id;
  int priority;
  std::string tag;
  std::string text;
};

// One message as the library reports it. For the library's own messages tag is
// empty and the pair main log "AT_Quennel" / radio buffer "ATQ" has been checked;
// any other line (the stand-ins') keeps its tag.
struct Event {
  std::string tag;
  int priority;
  std::string text;
  bool operator==(const Event& other) const {
    return tag == other.tag && priority == other.priority && text == other.text;
  }
};
std::ostream& operator<<(std::ostream& out, const Event& event);

inline Event Debug(std::string text) {
  return {"", 3, std::move(text)};
}
inline Event Error(std::string text) {
  return {"", 6, std::move(text)};
}
inline Event Dump() {
  return {"Quarnel", 3, "QuarnelDumpState(3)"};
}

// Installs the capture for its lifetime; only one exists at a time.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogLine>& lines() const;
  // The lines folded into events; a library message that did not reach both
  // channels alike shows up as an event with the tag "UNPAIRED".
  std::vector<Event> events() const;
  void Clear();
};

// Serialises events across a process boundary.
std::string EncodeEvents(const std::vector<Event>& events);
std::vector<Event> DecodeEvents(const std::string& bytes);

}  // namespace trellane_test
