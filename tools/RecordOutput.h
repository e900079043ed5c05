// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/NamedItems.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

// Records of the card as readable text and as JSON (field order kept).
std::string readableBytes(const std::string& bytes); // zero bytes at the end dropped, escapes
std::string describeFlags(const BitVector& bits);    // "0x009808A0 (SyncEnabled=1, ...)"
void printRecord(std::ostream& out, const NamedItems& record, int indent);
nlohmann::ordered_json toJson(const Value& value);
