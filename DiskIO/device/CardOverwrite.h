// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

// Whether writing a file at `path` would overwrite the card at `cardPath`: the same file once
// links are followed, the card's device or one of its partitions, or the file behind a loop
// device (either way round). A file inside a file system that lives on the card is not the card.
bool wouldOverwriteCard(const std::string& path, const std::string& cardPath);

// The one-line refusal for an output that would overwrite the card, or a file that holds a
// looper card (another one, or a copy), or nothing when it would not.
std::optional<std::string> cardOverwriteRefusal(const std::string& path,
                                                const std::string& cardPath);
