// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;
class Preset;

// Makes a loop's overview reachable by Tab and plays (or stops) the loop on Space while it has
// the focus, as the loop's play button does.
void playOnSpace(QWidget* overview, Preset* preset, int loop);
