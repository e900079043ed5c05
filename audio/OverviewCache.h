// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/NamedItems.h"
#include "audio/LoopOverview.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

// The folder of the cached overviews and of the loop journals (LoopJournal):
// "cuebench/overviews" in the user's cache folder ($XDG_CACHE_HOME on Linux); empty when the
// system names none.
std::string overviewCacheFolder();

// What an overview was made from: the card, the slot, the loop, every field of the slot header
// that places or describes the loop's words, and the token of the words themselves
// (LoopJournal::loopToken), which changes whenever anything writes them. Any change of one of
// them makes another key, so an overview is never shown for words it was not made from.
std::string overviewKey(const std::string& card, int slot, int loopIndex, const NamedItems& header,
                        const std::string& wordsToken);

// Overviews kept in memory and, when a folder is given, in one small file each in that folder,
// so that an unchanged loop is read from the card once. Everything here may be thrown away: a
// file that cannot be read, is damaged or was made for another key is ignored, and one that
// cannot be written is simply not kept.
class OverviewCache {
  public:
    explicit OverviewCache(std::filesystem::path folder = {});

    // From memory, else from the folder.
    std::shared_ptr<const LoopOverview> find(const std::string& key);
    std::shared_ptr<const LoopOverview> findInMemory(const std::string& key) const;
    void store(const std::string& key, const LoopOverview& overview);
    // Forgets the memory copies (the files stay): the next find goes to the folder.
    void forgetMemory() { memory_.clear(); }

    // The file that holds the overview of `key`.
    std::filesystem::path fileOf(const std::string& key) const;
    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::map<std::string, std::shared_ptr<const LoopOverview>> memory_;
};

// The file form of an overview with its key, closed by a checksum; and back, when the bytes are
// exactly such a file for `key`.
std::string encodeOverviewFile(const std::string& key, const LoopOverview& overview);
std::optional<LoopOverview> decodeOverviewFile(const std::string& key, const std::string& bytes);
