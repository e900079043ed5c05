#pragma once

#include "DiskIO/device/RawDevice.h"
#include "DiskIO/format/LooperDisk.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <stdexcept>
#include <string>

// Exit statuses of cuebench-card.
inline constexpr int EXIT_BAD_INPUT = 1;
inline constexpr int EXIT_USAGE = 2;

// A problem with the card or a file named on the command line: one line, exit status 1.
class CardToolError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Opens a card image or device by path and validates its looper partition; writing is enabled
// only then, and never on a card opened read-only. Any problem is a CardToolError naming it.
// Commands that only read open it read-only, so a write-protected card works and stays as it is.
std::unique_ptr<LooperDisk> openValidatedCard(const std::string& path,
                                              OpenMode mode = OpenMode::ReadWrite);

// Each subcommand registers itself with the application.
void addCreateCommand(CLI::App& app);
void addInfoCommand(CLI::App& app);
void addListCommand(CLI::App& app);
void addPresetsCommand(CLI::App& app);
void addImportCommand(CLI::App& app);
void addExportCommand(CLI::App& app); // export and export-all
void addTitleCommand(CLI::App& app);
void addBackupCommand(CLI::App& app); // backup and backup --verify
void addRestoreCommand(CLI::App& app);
