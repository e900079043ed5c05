// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "backup/BackupManifest.h"

#include <functional>
#include <string>
#include <vector>

// The members of a backup file as they stand, for tests that take a good backup apart and put
// a crafted one together.
struct Piece {
    std::string name;
    std::string content;
};
std::vector<Piece> readPieces(const std::string& backup);
void writePieces(const std::string& backup, const std::vector<Piece>& pieces);

// A backup whose manifest and sums agree with its members again after `change` edited the
// manifest (its hashes recomputed from the members kept): members no longer listed are
// dropped, the manifest and SHA256SUMS written anew where they stood.
void rewriteManifest(const std::string& from, const std::string& to,
                     const std::function<void(BackupManifest&)>& change);
