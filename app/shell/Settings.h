// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>

// The editor's fixed settings. Programs and resources differ by the operating system's name
// ("Windows", "Linux", "Darwin"); any other name takes the Windows values.
namespace Settings {

// When true, everything written to standard output goes to the debug file instead.
inline constexpr bool DEBUG_TO_FILE = false;

// The directory holding what ships with the editor: the environment variable
// CUEBENCH_RESOURCES when set, otherwise the one that resourceDirectoryFor finds for the
// running program.
QString resourceDirectory();
// For a program in programDir: programDir itself when it holds "assets" (the build tree, or
// a program shipped in one folder), else "../share/cuebench" beside it when that holds
// "assets" (installed under a prefix: <prefix>/bin and <prefix>/share/cuebench), else
// programDir.
QString resourceDirectoryFor(const QString& programDir);
// The resource directory joined with a relative path.
QString resource_path(const QString& relativePath);

// The disk broker program (started on Windows only), under the name its build gave it:
// "Sectorgate.exe" in a Windows build, "Sectorgate" elsewhere (so that the editor's Windows
// path also runs with CUEBENCH_OS=Windows on other systems).
QString sectorgate();
// Where the broker is for an editor in programDir: beside it when it is there (the build tree,
// a program shipped in one folder), else in the installation's private program folder
// ("../lib/cuebench" from <prefix>/bin), else beside it, where the failure to start it names
// the place.
QString sectorgateFor(const QString& programDir);
// The audio converter: a shipped program on Windows and macOS; on Linux a shipped "sox"
// when there is one, else "sox" from the search path.
QString soxPath();

// Sends standard output to "../../debug.text" under the resource directory when
// DEBUG_TO_FILE is set (the file is emptied first); does nothing otherwise.
void applyDebugToFile(bool debugToFile = DEBUG_TO_FILE);

// A program that could not be started, ended by a signal, or ended with a non-zero status.
class ProgramError : public std::runtime_error {
  public:
    ProgramError(const std::string& what, int exitCode, QByteArray standardError)
        : std::runtime_error(what), exitCode(exitCode), standardError(std::move(standardError)) {}
    int exitCode;
    QByteArray standardError;
};

// Runs the program with its arguments, without a shell, and returns what it wrote to
// standard output. Anything but exit status 0 is a ProgramError carrying its standard error.
QByteArray getoutput(const QString& program, const QStringList& arguments);

} // namespace Settings
