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

// What an interruption left when it came while the change waited for the lock, or while its
// snapshot was being kept: said after "Interrupted: ".
inline constexpr const char* WAIT_INTERRUPTED =
    "nothing was changed while waiting for the other program that is changing this card";
inline constexpr const char* SNAPSHOT_INTERRUPTED =
    "nothing was changed while keeping the snapshot of what the change overwrites";

// Keeps the card's history in the transactions from now on, unless --no-history was given.
void keepToolHistory(CardEditor& edits, bool noHistory);
// Why a change was refused, as the command ends: Interruption::Interrupted when SIGINT or
// SIGTERM gave it up, otherwise CardToolError with the reason. It wrote nothing.
[[noreturn]] void refusedChange(const EditRefused& refusal);
// The same for the last change refused, if one was.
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
