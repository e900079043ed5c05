// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/CardEdit.h"

#include <CLI/CLI.hpp>
#include <memory>

class LooperDisk;

// How cuebench-card makes its transactions: while another program holds the card's lock it
// says so on standard error after a second and waits; a large snapshot shows its progress on
// the terminal; no change is made without a snapshot unless --no-history said so. One for
// every command of the run.
EditHooks& toolEditHooks();

// Keeps the card's history in the transactions from now on, unless --no-history was given.
void keepToolHistory(CardEditor& edits, bool noHistory);
// CardToolError with the reason when the last change was refused: it wrote nothing.
void stopIfRefused(CardEditor& edits);

// The error of a command that kept no snapshot and so changed nothing.
class CardToolError;
CardToolError snapshotRefused(const std::string& why);

// The --no-history flag of a writing command.
void addNoHistoryFlag(CLI::App* cmd, bool& off);

// The history of the card, for the commands that read and undo it.
std::unique_ptr<CardHistory> openCardHistory(LooperDisk& card);
HistoryOptions toolHistoryOptions();

// The program that writes the snapshots, as backups name it.
const char* toolName();
