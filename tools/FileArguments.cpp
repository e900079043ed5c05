// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/FileArguments.h"

#include "DiskIO/device/CardOverwrite.h"
#include "DiskIO/system/Interruption.h"
#include "tools/CardTool.h"

#include <QDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <unistd.h>
#include <vector>
#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace {

// Moves whole files between the standard streams and temporary files, and refuses file arguments
// that must not be used. Input is spooled into a file first, so that later steps can read it more
// than once; output is copied from a file already finished. Failures leave as CardToolError,
// except a reader that has gone away: that leaves as ClosedPipe, so the stack can unwind before
// endForTheClosedPipe ends the process. Both copy loops move at most CHUNK bytes at a time (1 <<
// 20 = 1048576) and check for an interruption before each piece.
constexpr std::size_t CHUNK = 1 << 20;

} // namespace

void endForTheClosedPipe() {
#if !defined(_WIN32)
    // copyToStandardOutput leaves SIGPIPE ignored; without the default action back, the raise
    // below would do nothing.
    std::signal(SIGPIPE, SIG_DFL);
    std::raise(SIGPIPE);
#endif
    // _Exit runs no destructors and no atexit handlers, so whatever has to be cleaned up must be
    // gone before this function is called.
    std::_Exit(EXIT_FAILED);
}

// QTemporaryDir fills in the XXXXXX and creates the folder at once; paths from file() hold only
// while this object lives.
SpoolFolder::SpoolFolder() : dir_(QDir::temp().filePath(QStringLiteral("cuebench-card-XXXXXX"))) {
    if (!dir_.isValid())
        throw CardToolError("Could not create a temporary directory: " +
                            dir_.errorString().toStdString());
    // Only its owner may look in.
    std::filesystem::permissions(dir_.path().toStdString(), std::filesystem::perms::owner_all);
}

// Joins the names and creates nothing. `name` must be relative: joining an absolute path would
// drop the folder.
std::string SpoolFolder::file(const std::string& name) const {
    return (std::filesystem::path(dir_.path().toStdString()) / name).string();
}

void refuseStandardOutput(const std::string& what, [[maybe_unused]] const std::string& card) {
    if (::isatty(STDOUT_FILENO) == 1)
        throw CardToolError("Will not write " + what +
                            " to the terminal: name a file, or redirect standard output");
#if !defined(_WIN32)
    // What descriptor 1 is, is asked of the descriptor, whatever name it was opened under.
    if (wouldOverwriteCard("/dev/fd/1", card))
        throw CardToolError("Will not write to standard output: it is the card " + card);
#endif
}

void copyToStandardOutput(const std::string& path, const std::string& what) {
#if defined(_WIN32)
    ::_setmode(_fileno(stdout), _O_BINARY);
#else
    // A reader that stops early makes the write fail (EPIPE) instead of ending the program
    // where its temporary files could not be removed.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    const auto written = [] {
        if (std::cout)
            return;
        if (errno == EPIPE)
            throw ClosedPipe();
        throw CardToolError("Could not write to standard output: " +
                            std::string(std::strerror(errno)));
    };
    // A file that cannot be opened skips the loop and is caught by the eof check after it.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(CHUNK);
    while (in) {
        Interruption::stopIfRequested(what + " on standard output is incomplete");
        // The last read comes up short and gcount() tells by how much: 2.5 MiB goes out as
        // 1048576, 1048576 and 524288 bytes.
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::cout.write(buffer.data(), in.gcount());
        written();
    }
    if (!in.eof())
        throw CardToolError("Could not read the temporary file " + path);
    // Bytes may still be buffered, so a full disk or a closed pipe can show up only here.
    std::cout.flush();
    written();
}

void spoolStandardInput(const std::string& path, const std::string& what) {
    if (::isatty(STDIN_FILENO) == 1)
        throw CardToolError("Will not read " + what +
                            " from the terminal: name a file, or redirect standard input");
#if defined(_WIN32)
    ::_setmode(_fileno(stdin), _O_BINARY);
#endif
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        throw CardToolError("Could not create the temporary file " + path + ": " +
                            std::strerror(errno));
    std::vector<char> buffer(CHUNK);
    for (;;) {
        Interruption::stopIfRequested("nothing was written; " + what +
                                      " on standard input was not read to its end");
        const ssize_t got = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        // A signal came before any byte did: going round again lets the check above see a
        // requested stop.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw CardToolError("Could not read standard input: " +
                                std::string(std::strerror(errno)));
        // Zero is the end of the input; empty input leaves an empty file and is no error here.
        if (got == 0)
            break;
        out.write(buffer.data(), got);
        if (!out)
            throw CardToolError("Could not write the temporary file " + path + ": " +
                                std::strerror(errno));
    }
    // Closing writes out what is still buffered, so the stream is checked once more afterwards.
    out.close();
    if (!out)
        throw CardToolError("Could not write the temporary file " + path + ": " +
                            std::strerror(errno));
}

void refuseStandardStream(const std::string& path, const std::string& role) {
    if (isStandardStream(path))
        throw CardToolError("- does not name standard input or output as " + role +
                                "; for a file named -, write ./-",
                            EXIT_USAGE);
}

void refuseToReplace(const std::string& file, bool force) {
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link counts as existing.
    const auto type = std::filesystem::symlink_status(file, error).type();
    if (!force && type != std::filesystem::file_type::not_found &&
        type != std::filesystem::file_type::none)
        throw CardToolError("Will not replace " + file + ": it exists (--force replaces it)");
}

std::string namedAsGiven(std::string text, const std::string& path, const std::string& shown) {
    // An empty `path` would be found at every position and the loop below would not end.
    if (path.empty())
        return text;
    // The search goes on behind the inserted text, so a `shown` that contains `path` is not
    // replaced again: with "/a" shown as "x/a", "/a: bad" becomes "x/a: bad" and the search
    // resumes at the colon.
    for (std::size_t at = text.find(path); at != std::string::npos;
         at = text.find(path, at + shown.size()))
        text.replace(at, path.size(), shown);
    return text;
}
