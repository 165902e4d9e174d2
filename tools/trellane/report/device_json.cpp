// SPDX-License-Identifier: Apache-2.0
// A device as JSON, and back from it: every field an output shows is in the
// JSON, texts through JsonText, so that a device read back gives the same
// bytes in every output as the device read.
#include <android/log.h>

#include <array>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <json/json.h>

#include "capture.h"
#include "nv_view.h"
#include "report/device.h"
#include "report/device_json.h"

namespace trellane_tool {
namespace {

Json::Value Items(const std::vector<int>& items) {
  Json::Value array(Json::arrayValue);
  for (const int item : items)
    array.append(item);
  return array;
}

Json::Value Counts(const std::array<int, kTallies>& counts) {
  Json::Value object(Json::objectValue);
  object["P"] = counts[kPassed];
  object["F"] = counts[kFailed];
  object["N"] = counts[kNoResult];
  object["other"] = counts[kOther];
  return object;
}

// The bytes that JsonText gave text for: each character below U+0100 its byte.
bool FromJsonText(const std::string& text, std::string* bytes) {
  // Emptied first, since text is added to whatever the string holds; after false it keeps the
  // bytes turned back so far.
  bytes->clear();
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      *bytes += static_cast<char>(c);
      continue;
    }
    // U+0080 to U+00FF are two bytes in UTF-8, the first 0xc2 or 0xc3, so any other lead byte is
    // refused, as is a pair that is cut off or has no continuation byte second. For c3 a9, the low
    // two bits of c3 give 0xc0 and a9 gives 0x29, together the byte 0xe9.
    if ((c != 0xc2 && c != 0xc3) || at + 1 == text.size() ||
        (static_cast<unsigned char>(text[at + 1]) & 0xc0) != 0x80)
      return false;
    *bytes += static_cast<char>(((c & 0x03) << 6) | (text[++at] & 0x3f));
  }
  return true;
}

// The member name of object as bytes, when it is a text.
bool Text(const Json::Value& object, const char* name, std::string* bytes) {
  // JsonCpp does not allow a member to be looked up by name in an array, number or text, so these
  // give null here; null, like a missing member, is no text.
  const Json::Value& value = object.isObject() ? object[name] : Json::Value::nullSingleton();
  return value.isString() && FromJsonText(value.asString(), bytes);
}

// Unlike Text, this does not check that object is one: Read does so before its first call.
bool Flag(const Json::Value& object, const char* name, bool* flag) {
  const Json::Value& value = object[name];
  if (!value.isBool())
    return false;
  *flag = value.asBool();
  return true;
}

bool Findings(const Json::Value& array, std::vector<Finding>* findings) {
  if (!array.isArray())
    return false;
  // The severity that DeviceJson adds to each entry is passed over, since SeverityOf works it out
  // from the finding.
  for (const Json::Value& entry : array) {
    Finding finding;
    if (!Text(entry, "path", &finding.path) || !Text(entry, "kind", &finding.kind) ||
        !Text(entry, "text", &finding.text))
      return false;
    findings->push_back(std::move(finding));
  }
  return true;
}

bool Messages(const Json::Value& array, std::vector<Message>* messages) {
  if (!array.isArray())
    return false;
  for (const Json::Value& entry : array) {
    Message message;
    std::string buffer;
    // The buffer comes first: Text is false for an entry that is no object, so priority is never
    // looked up in an array or a number.
    if (!Text(entry, "buffer", &buffer) || !entry["priority"].isInt() ||
        !Text(entry, "tag", &message.tag) || !Text(entry, "text", &message.text))
      return false;
    message.buffer_id = buffer == "radio" ? LOG_ID_RADIO : LOG_ID_MAIN;
    message.priority = entry["priority"].asInt();
    messages->push_back(std::move(message));
  }
  return true;
}

// Fills device as it goes, so after false it may be part filled; DeviceFromJson empties it
// beforehand. Members that DeviceJson works out, such as flagged and counts, are not looked at.
bool Read(const Json::Value& value, Device* device) {
  bool usable = false;
  if (!value.isObject() || !Text(value, "root", &device->root) || !Flag(value, "usable", &usable))
    return false;
  // An unusable device is written with its root and reason alone, so nothing more may be asked of
  // it.
  if (!usable) {
    std::string reason;
    if (!Text(value, "reason", &reason))
      return false;
    device->unusable = reason;
    return true;
  }
  const Json::Value& sizes = value["sizes"];
  if (!Findings(value["findings"], &device->findings) || !sizes.isObject())
    return false;
  // The names come in the object's sorted order, and each is a path that went through JsonText, so
  // it is turned back as a value is.
  for (const std::string& name : sizes.getMemberNames()) {
    std::string path;
    if (!FromJsonText(name, &path) || !sizes[name].isUInt64())
      return false;
    device->sizes.emplace_back(path, sizes[name].asUInt64());
  }
  // Null and a missing member both leave the length unset; a text or a negative number refuses the
  // device.
  const Json::Value& length = value["length_found"];
  if (length.isUInt64())
    device->length_found = length.asUInt64();
  else if (!length.isNull())
    return false;
  const Json::Value& found = value["test_nv_found"];
  if (!found.isNull()) {
    std::string text;
    if (!Text(found, "text", &text))
      return false;
    device->found = text;
  }
  // A missing nested object is null, for which Text is false, so each of these is required. Of
  // history only the text is taken, not its lists retested and disagreeing.
  return Flag(value, "rebuilt", &device->rebuilt) && Flag(value, "restored", &device->restored) &&
         Text(value["test_nv"], "text", &device->test_nv) &&
         Text(value["history"], "text", &device->history) &&
         Text(value["fdata"], "text", &device->fdata) &&
         Text(value, "mps_code", &device->mps_code) &&
         Messages(value["messages"], &device->messages);
}

}  // namespace

// A field added here must also be taken back in Read or made again by Derive, or it is lost when a
// device passes through JSON.
Json::Value DeviceJson(const Device& device) {
  Json::Value object(Json::objectValue);
  object["root"] = JsonText(device.root);
  object["usable"] = !device.unusable.has_value();
  if (device.unusable.has_value()) {
    object["reason"] = JsonText(*device.unusable);
    return object;
  }
  Json::Value findings(Json::arrayValue);
  for (const Finding& finding : device.findings) {
    Json::Value entry(Json::objectValue);
    entry["path"] = JsonText(finding.path);
    entry["kind"] = finding.kind;
    entry["severity"] = SeverityName(SeverityOf(finding));
    entry["text"] = JsonText(finding.text);
    findings.append(std::move(entry));
  }
  object["flagged"] = !device.findings.empty();
  object["severity"] = SeverityName(WorstSeverity(device));
  object["findings"] = std::move(findings);
  Json::Value sizes(Json::objectValue);
  for (const auto& [path, size] : device.sizes)
    sizes[JsonText(path)] = static_cast<Json::UInt64>(size);
  object["sizes"] = std::move(sizes);
  object["length_found"] = device.length_found.has_value()
                               ? Json::Value(static_cast<Json::UInt64>(*device.length_found))
                               : Json::Value(Json::nullValue);
  object["rebuilt"] = device.rebuilt;
  object["restored"] = device.restored;
  object["counts"] = Counts(device.counts);
  object["test_nv"] = TestNvJson(device.test_nv);
  object["test_nv_found"] =
      device.found.has_value() ? TestNvJson(*device.found) : Json::Value(Json::nullValue);
  Json::Value history = HistoryJson(device.history);
  history["retested"] = Items(device.retested);
  history["disagreeing"] = Items(device.disagreeing);
  object["history"] = std::move(history);
  object["fdata"] = FdataJson(device.fdata);
  object["mps_code"] = JsonText(device.mps_code);
  object["messages"] = MessagesToJson(device.messages);
  return object;
}

std::string DeviceLine(const Device& device) {
  // Made at the first call and used by every later one. The writer keeps its state in itself while
  // it writes, so two threads must not be in here at once.
  static const std::unique_ptr<Json::StreamWriter> writer = [] {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";  // one line
    return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
  }();
  std::ostringstream text;
  writer->write(DeviceJson(device), &text);
  return text.str();
}

bool DeviceFromJson(const Json::Value& value, Device* device, std::string* error) {
  *device = Device();
  if (!Read(value, device)) {
    *error = "not a device as the report writes one";
    return false;
  }
  if (!device->unusable.has_value())
    Derive(device);
  return true;
}

bool DeviceFromLine(const std::string& line, Device* device, std::string* error) {
  static const std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    // Without this, text after the first value would be let through, such as a second device on
    // the line.
    builder["failIfExtra"] = true;
    // Without this, a second member of the same name would quietly replace the first.
    builder["rejectDupKeys"] = true;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  Json::Value value;
  std::string errors;
  // JsonCpp's message can run over several lines, and the first is kept; with no line break in it,
  // find gives npos and substr the whole.
  if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors)) {
    *error = "not JSON: " + errors.substr(0, errors.find('\n'));
    return false;
  }
  return DeviceFromJson(value, device, error);
}

}  // namespace trellane_tool
