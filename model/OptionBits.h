/*
 * Gives each option setting a compile-time descriptor: its field name, the index of its word (0
 * for BootOptions, 1 for BootOptions2), its lowest bit, its width in bits and whether the stored
 * bit is inverted. The entries of word 0 fill bits 0 to 31 with no gap or overlap, so widening or
 * moving one means moving its neighbours as well.
 */
#pragma once

#include "model/LooperHW.h"

// Where each setting lies in the superblock's option words (bit 0 is the least significant).
namespace OptionBit {

using Bits = LooperHW::OptionBits;

// BootOptions, from bit 0 up.
inline constexpr Bits MIX{"Mix", 0, 0, 1, false};
inline constexpr Bits REMOTE_STUTTER{"RemoteStutter", 0, 1, 1, false};
inline constexpr Bits AUTO_ZERO{"AUTOZero", 0, 2, 1, false};
inline constexpr Bits K_ERASE{"KErase", 0, 3, 1, false};
inline constexpr Bits IGNORE_MIDI{"IgnoreMIDI", 0, 4, 1, false};
inline constexpr Bits STOP_MODE{"StopMode", 0, 5, 2, false};
inline constexpr Bits ARM_MODE{"ArmMode", 0, 7, 1, false};
inline constexpr Bits SPLIT_MODE{"SplitMode", 0, 8, 1, false};
inline constexpr Bits SERIES_MODE{"SeriesMode", 0, 9, 1, false};
inline constexpr Bits SYNC_ENABLED{"SyncEnabled", 0, 10, 1, false};
inline constexpr Bits SLOT_VALID{"SlotValid", 0, 11, 1, false};
inline constexpr Bits AGING_ACTIVE{"AgingActive", 0, 12, 1, false};
inline constexpr Bits CLICK_KILL{"ClickKill", 0, 13, 1, false};
inline constexpr Bits VAR_EXP_MAP{"VarExpMap", 0, 14, 2, false};
inline constexpr Bits EXP_MAP{"ExpMap", 0, 16, 2, false};
// Four bits, 18 to 21, hold 0 to 15. The stored number is a preset's Interval plus one, so the
// default 11 is kept as 12.
inline constexpr Bits RATE_INTERVAL{"RateInterval", 0, 18, 4, false};
inline constexpr Bits MIDI_PRIMARY_BEAT{"MidiPrimaryBeat", 0, 22, 2, false};
// Inverted: a stored 1 reads as off.
inline constexpr Bits ACCEPT_PROGRAM_CHANGE{"acceptProgramChange", 0, 24, 1, true};
inline constexpr Bits COLOR_BLIND_MODE{"ColorBlindMode", 0, 25, 1, false};
inline constexpr Bits MIDI_START_REC{"MidiStartRec", 0, 26, 1, false};
inline constexpr Bits MIDI_START_PLAY{"MidiStartPlay", 0, 27, 1, true};
inline constexpr Bits MIDI_STOP_ACTIVE{"MidiStopActive", 0, 28, 1, true};
inline constexpr Bits RATE_MAP{"RateMap", 0, 29, 2, false};
inline constexpr Bits SYNC_OD{"SyncOD", 0, 31, 1, false};
// BootOptions2.
inline constexpr Bits IGNORE_MIDI_CLOCK{"IgnoreMIDIClock", 1, 0, 1, false};
inline constexpr Bits ERASE_OTHER{"EraseOther", 1, 1, 1, false};

} // namespace OptionBit
