// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupContent.h"

#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

// A backup that cannot be used, or a card it cannot be restored onto: one line for the user.
class BackupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// manifest.json: what the backup holds, where each piece goes on the card and its SHA-256.
struct BackupManifest {
    static constexpr int FORMAT_VERSION = 1;
    std::string tool;    // program and version that wrote it
    std::string created; // UTC, ISO 8601
    CardGeometry geometry;
    std::vector<Member> members;
};

std::string manifestToJson(const BackupManifest& manifest);
// The manifest of a raw rescue copy: what it holds and where each piece lay, no checks.
std::string rawManifestToJson(const std::string& tool, const std::string& created,
                              std::uint64_t cardBytes, const std::vector<Member>& pieces);
// A time as a manifest's `created` field has it: UTC, ISO 8601.
std::string isoTime(std::time_t t);
// BackupError naming what is wrong when the text is not a manifest this program wrote.
BackupManifest parseManifest(std::string_view json);

// SHA256SUMS: the hash of every member and of manifest.json in the layout sha256sum -c reads.
std::string sha256Sums(const BackupManifest& manifest, const std::string& manifestHash);

inline constexpr const char* MANIFEST_NAME = "manifest.json";
inline constexpr const char* SUMS_NAME = "SHA256SUMS";
