// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/RawDevice.h"
#include "DiskIO/format/LooperDisk.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// Exit statuses of cuebench-card, one table for every command.
inline constexpr int EXIT_FAILED = 1;   // refused, failed, or (comparing) different
inline constexpr int EXIT_USAGE = 2;    // usage error; for comparing, trouble that prevented it
inline constexpr int EXIT_LEFT_OUT = 3; // finished with something left out, said last
inline constexpr int EXIT_INTERRUPTED = 130;
// The table as --help and the manual page show it.
inline constexpr const char* EXIT_STATUS_TEXT =
    "Exit status: 0 done (or equal, for commands that compare); 1 refused, failed, or "
    "different; 2 usage error, and for commands that compare (backup --verify, check) trouble "
    "that prevented the comparison; 3 finished with something left out (said in the last line); "
    "130 interrupted.\n";

// How arguments are read, as --help says it.
inline constexpr const char* ARGUMENTS_TEXT =
    "Presets are numbered from 1; preset 0 is the blank canvas (set changes it). A file "
    "argument of - is standard output for backup and export and standard input for restore and "
    "import. A value that begins with - (a title such as -Intro-) goes after --, which ends the "
    "options: title card.img 1 -- -Intro-\n";

// A problem with the card or a file named on the command line: one line, and the exit status.
class CardToolError : public std::runtime_error {
  public:
    explicit CardToolError(const std::string& what, int status = EXIT_FAILED)
        : std::runtime_error(what), status(status) {}
    int status;
};

// Opens a card image or device by path and validates its looper partition; writing is enabled
// only then, and never on a card opened read-only. Any problem is a CardToolError naming it.
// Commands that only read open it read-only, so a write-protected card works and stays as it is.
std::unique_ptr<LooperDisk> openValidatedCard(const std::string& path,
                                              OpenMode mode = OpenMode::ReadWrite);
// Opens a card read-only without validating it, for the commands that look at a damaged card;
// nothing can be written through it.
std::unique_ptr<LooperDisk> openCardToInspect(const std::string& path);

// Each subcommand registers itself with the application.
void addCreateCommand(CLI::App& app);
void addInfoCommand(CLI::App& app);
void addListCommand(CLI::App& app);
void addPresetsCommand(CLI::App& app);
void addImportCommand(CLI::App& app);
void addExportCommand(CLI::App& app); // export and export-all
void addTitleCommand(CLI::App& app);
void addBackupCommand(CLI::App& app); // backup, backup --verify and backup --raw
void addRestoreCommand(CLI::App& app);
// restore CARD FILE --slot N --to M: one preset of a file onto another preset number.
struct PresetRestore {
    std::string card;
    std::string file;
    int slot = 0;
    int to = 0;
    bool yes = false;
    bool noHistory = false;
};
void restorePresetFile(const PresetRestore& options);
void addCheckCommand(CLI::App& app);
void addSetCommand(CLI::App& app);
void addOrderCommands(CLI::App& app);       // move and swap
void addCopySettingsCommand(CLI::App& app); // copy-settings and copy
void addCopyLoopCommand(CLI::App& app);

// The card and the backup file of a command that takes both, card first; an older order (the
// backup file first) is taken when the first argument is a backup file and the second is not.
std::pair<std::string, std::string> cardThenBackup(const std::string& first,
                                                   const std::string& second);
void addHistoryCommand(CLI::App& app);
void addUndoCommand(CLI::App& app);
void addRedoCommand(CLI::App& app);
