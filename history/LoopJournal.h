// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <set>
#include <string>
#include <utility>

class DiskObject;

// Which loops' words the card's transactions may have written, kept per medium beside the
// overview cache, so that an overview is never drawn from words it was not made from, whoever
// wrote them. Each loop has a generation that every transaction writing its words raises, under
// an epoch that changes whenever the medium was written by anything that left no mark here
// (another program, the pedal, a transaction that ended without its mark): the medium's stamp
// (DiskObject::mediumStamp) after the last transaction recorded tells. A loop's token, its
// epoch and generation, is given only while the medium is as that transaction left it. Any
// failure to read or write the journal ends in a token refused, never in one given wrongly.
namespace LoopJournal {

// The token of the words of loop `loop` (1 or 2) of `slot`, from the journals in `folder`, or
// nothing when they cannot be vouched for. A medium written by something that left no mark is
// taken as it is now, under a new epoch (the journal's lock is not waited for: nothing is given
// while another holds it). Inside this program's own open transaction, the loops it writes
// have no token.
std::optional<std::string> loopToken(const std::string& folder, DiskObject& disk, int slot,
                                     int loop);

// Inside this program's own open transaction that writes the loop: the token the loop has once
// the transaction ends, for what the transaction wrote there itself.
std::optional<std::string> tokenOnceWritten(const std::string& folder, DiskObject& disk, int slot,
                                            int loop);

// One transaction's mark in the journals in `folder`: `begin`, before its first write, raises
// the generation of every loop it may write (with `allLoops`, every loop of the card); `end`,
// after its last write, records the medium's stamp.
class Writes {
  public:
    Writes() = default;
    Writes(const Writes&) = delete;
    Writes& operator=(const Writes&) = delete;
    ~Writes();

    void begin(const std::string& folder, DiskObject& disk,
               const std::set<std::pair<int, int>>& loops, bool allLoops);
    void end();

  private:
    DiskObject* disk_ = nullptr;
    std::string path_;
    std::string medium_;
    std::string marker_;
};

} // namespace LoopJournal
