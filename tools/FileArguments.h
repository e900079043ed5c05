// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTemporaryDir>
#include <stdexcept>
#include <string>

// The file argument that names standard input or standard output. backup writes there, restore
// and import read from there, export writes there; every other file argument refuses it.
inline constexpr const char* STANDARD_STREAM = "-";

inline bool isStandardStream(const std::string& path) {
    return path == STANDARD_STREAM;
}

// A reader that went away (| head): the program ends as the tools people know end there,
// quietly and with the status of SIGPIPE, once the stack has removed its temporary files.
struct ClosedPipe : std::runtime_error {
    ClosedPipe() : std::runtime_error("standard output was closed") {}
};
[[noreturn]] void endForTheClosedPipe();

// A private folder in the system's temporary location, removed with the object.
class SpoolFolder {
  public:
    SpoolFolder();
    std::string file(const std::string& name) const;

  private:
    QTemporaryDir dir_;
};

// Refuses a terminal on standard output (`what` is no text: "a backup", "a WAV file") and, where
// it can tell, standard output opened on the card itself.
void refuseStandardOutput(const std::string& what, const std::string& card);
// Copies a finished file to standard output; `what` names it in a message.
void copyToStandardOutput(const std::string& path, const std::string& what);

// Copies standard input whole into `path` (a file of a SpoolFolder) so that it can be checked
// and read again before anything is written; refuses a terminal. Interruptible between chunks.
void spoolStandardInput(const std::string& path, const std::string& what);

// A file already at `file` is replaced only when the user says so (--force), as create never
// replaces one.
void refuseToReplace(const std::string& file, bool force);

// A message about a spooled file names it as the user knows it ("standard input").
std::string namedAsGiven(std::string text, const std::string& path, const std::string& shown);

// For the file arguments that have no stream meaning: "-" is refused with the argument's role.
void refuseStandardStream(const std::string& path, const std::string& role);
