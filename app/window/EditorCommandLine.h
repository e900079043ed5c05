// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

// The editor's own options, answered before any Qt object exists (so on any display, or none):
// --help and --version print and end the program with the status returned. Without them the
// result is empty and every argument goes to Qt as it was given.
std::optional<int> answerEditorOptions(int argc, char** argv);
