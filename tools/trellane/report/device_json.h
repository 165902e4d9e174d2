// SPDX-License-Identifier: Apache-2.0
// A device as JSON and back: what --json holds per device, what --jsonl
// writes a line of, and what the report's workers hand their parent.
#pragma once

#include <string>

#include <json/json.h>

#include "report/device.h"

namespace trellane_tool {

Json::Value DeviceJson(const Device& device);
// DeviceJson on one line, without its line end.
std::string DeviceLine(const Device& device);

// The device that DeviceJson gave value for, its derived fields made again;
// false, with what is wrong in *error, for a value that no device gives.
bool DeviceFromJson(const Json::Value& value, Device* device, std::string* error);
// DeviceFromJson of one line of text.
bool DeviceFromLine(const std::string& line, Device* device, std::string* error);

}  // namespace trellane_tool
