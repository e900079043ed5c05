// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/Bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What tells whether anyone at all wrote to a medium: `medium` names the medium (an image file,
// a disk), `state` changes with every write to it, by whichever program.
struct MediumStamp {
    std::string medium;
    std::string state;
    bool operator==(const MediumStamp&) const = default;
};

// What the looper partition needs of a disk: sector reads and guarded sector writes on
// absolute sector numbers. A PhysicalDisk offers it directly; on Windows the broker's
// client offers it over XML-RPC.
class DiskObject {
  public:
    virtual ~DiskObject() = default;

    // Exactly count * 512 bytes from byte first * 512 on.
    virtual Bytes readData(std::uint64_t firstSector, std::uint64_t count) = 0;
    // Writes the bytes from byte first * 512 on; refused unless SafeToWrite().
    virtual void writeData(std::uint64_t firstSector, ByteView data) = 0;

    virtual void setSafeToWrite(bool safe) = 0;
    virtual bool SafeToWrite() const = 0;
    virtual void flush() = 0;
    virtual void closeDisk() = 0;
    virtual std::uint64_t getSize() = 0;

    virtual std::string toString() const = 0;
    virtual std::string kind() const = 0;

    // The lock on the medium itself, whatever name it was opened by: every change to the card
    // holds it from the read of what it changes to the write, so that two programs (also of
    // two users) never interleave their reads and writes. tryLockMedium takes it without
    // waiting and tells whether it is held now; unlockMedium lets it go. A disk with no medium
    // that another program could open (one in memory) has nothing to lock: it is always held.
    virtual bool tryLockMedium() { return true; }
    virtual void unlockMedium() {}

    // The medium's stamp as it is now; nothing when the system keeps none that every writer
    // changes (a disk in memory, one behind the broker, a disk on another system).
    virtual std::optional<MediumStamp> mediumStamp() { return std::nullopt; }

    // The path the medium was opened by, when this program opened it itself (an image file or
    // a device node); empty otherwise. The history tells an image file from its copies by it.
    virtual std::string mediumPath() const { return {}; }
};

// A sector number as the broker's wire carries it: a whole, unsigned decimal number, nothing
// else; std::invalid_argument otherwise.
std::uint64_t parseSectorNumber(std::string_view text);
