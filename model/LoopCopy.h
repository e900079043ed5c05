// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class LooperHW;

// Card-side copies of audio: a loop's words go from slot to slot as they are, without
// conversion, into the target's layers, within their limits. Each copy is one step of the
// target preset's history, made under the card's lock; the target's base is written into its
// first layer (`BasePosition` 1), wherever the source's base lay.

// Why loop `fromLoop` (1 or 2) of preset `from` cannot be copied (or moved) onto loop `toLoop`
// of preset `to`, as one sentence; empty when it can. A loop too long for the target's layer
// is named with both lengths: "Loop 1 of Song 7 is 4:10; Preset 3's loop 1 has room for 2:39".
std::string loopCopyRefusal(const LooperHW& looper, int from, int fromLoop, int to, int toLoop,
                            bool move);

// Whether loop `toLoop` of preset `to` holds audio that a copy onto it would replace.
bool loopCopyReplaces(const LooperHW& looper, int to, int toLoop);

// Copies the words of the source loop's base into the first layer of the target loop, and
// records its Length and peak in the target's header as a load does. Between loop 1 and loop 2
// of two split presets, where each loop lives on its own channel, every frame's two words change
// places, so the audio reaches the target loop's channel. With `move` the source loop is left
// empty as an erased loop is (its Length stays), once the words are whole in the target; a move
// between two presets is still one step, over both headers. False when refused by the card's lock
// (edits().takeRefusal() says why) or when a write failed (shown to the user, the card put
// back from the step's snapshot where there is one); std::invalid_argument with
// loopCopyRefusal's text before anything is done.
bool copyLoop(LooperHW& looper, int from, int fromLoop, int to, int toLoop, bool move = false);

// Why preset `from` cannot be copied whole (settings, title and both loops) onto preset `to`;
// empty when it can. The target takes the source's multiplier, so each recorded loop must fit
// the target slot's layers laid out with it; a loop that does not is named as loopCopyRefusal
// names it.
std::string presetCopyRefusal(const LooperHW& looper, int from, int to);

// Whether preset `to` holds audio that a whole copy onto it would replace.
bool presetCopyReplaces(const LooperHW& looper, int to);

// "Paste Preset": every setting, the title and both loops of preset `from` onto preset `to`, in
// one step of `to`'s history; each loop as recorded, its layers (the base, and the overdub and
// base backup where the header gives them a peak) where the source keeps them. The target's
// multiplier is set to the source's before anything is written, whatever audio the target held (it
// is all replaced); the target keeps its own place on the card (`ThisAddress`, `MBLength`,
// `StartedAs`). Results as copyLoop's.
bool copyPreset(LooperHW& looper, int from, int to);
