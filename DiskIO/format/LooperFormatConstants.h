// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Layout of the looper partition. Sector numbers are relative to the partition unless named
// otherwise; an MB is 2048 sectors.
inline constexpr std::uint64_t PARTITION_START = 131072; // absolute sector (64 MiB)
inline constexpr std::uint64_t SECTOR_SUPERBLOCK_OFFSET = 0;
inline constexpr std::uint64_t SECTOR_SLOT_INFO_OFFSET = 128;
inline constexpr std::uint64_t SECTOR_FIRST_SLOT_OFFSET = 2048;
inline constexpr std::uint64_t PADDING_START_OF_SLOT_IN_MB = 3;
inline constexpr std::uint64_t SECTORS_PER_MB = 2048;
inline constexpr std::uint64_t SECTOR_SLOT_LAYER_OFFSET =
    SECTORS_PER_MB * PADDING_START_OF_SLOT_IN_MB;
inline constexpr std::uint32_t DISK_FORMAT_VERSION = 6;

// The slot table holds 63 entry pairs; only the first 62 are ever read.
inline constexpr int SLOT_TABLE_ENTRIES = 63;
inline constexpr int SLOT_TABLE_LISTED = 62;
// Audio words per sector: 32-bit words, both channels counted.
inline constexpr std::uint64_t WORDS_PER_SECTOR = 128;
// Stereo frames (two 32-bit words) per sector and per MB.
inline constexpr std::int64_t FRAMES_PER_SECTOR = 64;
inline constexpr std::int64_t FRAMES_PER_MB = FRAMES_PER_SECTOR * SECTORS_PER_MB;
// The rate of the audio on the card, in frames a second.
inline constexpr int CARD_SAMPLE_RATE = 44100;
// Loop lengths are kept to whole multiples of this many frames (two sectors).
inline constexpr std::int64_t LOOP_LENGTH_FRAME_MULTIPLE = 128;

// The first bytes of every looper superblock.
inline constexpr std::string_view SUPERBLOCK_MAGIC = "QRV1";
// Every 512-byte block ends in its u32 checksum, at this byte.
inline constexpr std::size_t CHECKSUM_OFFSET = 508;
// The pedal's name as the user sees it (the first model's name, the superblock's default).
inline constexpr std::string_view LOOPER_DISPLAY_NAME = "Quorvale Looper";
// The AgingUIValue of a slot or superblock whose aging is off.
inline constexpr std::int64_t NO_AGING = 10;
