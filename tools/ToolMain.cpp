// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card's commands: the command line parsed and the command run, in the library the
// program loads for them (tools/Launcher.cpp).
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Interruption.h"
#include "DiskIO/system/LargeBuffers.h"
#include "audio/OverviewCache.h"
#include "history/CardEdit.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/CommandLine.h"
#include "tools/CommandReference.h"
#include "tools/CommandsEntry.h"
#include "tools/FileArguments.h"
#include "tools/HelpText.h"
#include "tools/LocaleText.h"
#include "tools/TerminalProgress.h"
#include "tools/ToolVersion.h"

#include <CuebenchVersion.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#if !defined(_WIN32)
#include <signal.h>
#endif
#include <cstdlib>
#include <cstring>
#include <iostream>

namespace {

// SIGINT and SIGTERM only ask the work to stop at its next chunk boundary, where the card is
// consistent and the temporary and partial files can still be removed.
void stopAtTheNextBoundary() {
#if defined(_WIN32)
    for (int signal : {SIGINT, SIGTERM})
        std::signal(signal, Interruption::request);
#else
    // Without SA_RESTART, so that a prompt waiting for its answer is interrupted too.
    struct sigaction action {};
    action.sa_handler = Interruption::request;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
#endif
    // Tests interrupt after each write in turn.
    if (const char* n = std::getenv("CUEBENCH_INTERRUPT_AFTER_WRITES"))
        Interruption::raiseAfterWrites(std::strtoull(n, nullptr, 10), SIGINT);
#if !defined(_WIN32)
    // ... or kill it, leaving it no chance to finish anything.
    if (const char* n = std::getenv("CUEBENCH_KILL_AFTER_WRITES"))
        Interruption::raiseAfterWrites(std::strtoull(n, nullptr, 10), SIGKILL);
#endif
}

} // namespace

int cuebenchCardCommands(int argc, char** argv) {
    // The character set alone, for what the terminal can show; numbers keep the C locale.
    std::setlocale(LC_CTYPE, "");
    stopAtTheNextBoundary();
    keepLargeBuffersForReuse();
    // The disk layer's diagnostic lines would get in the way of the output: they go to
    // standard error when CUEBENCH_DIAGNOSTICS is set, nowhere otherwise.
    Diagnostics::setStream(std::getenv("CUEBENCH_DIAGNOSTICS") ? &std::cerr : nullptr);
    // Every change marks the loops it writes where the editor's overviews look.
    CardEditor::followLoopsByDefault(overviewCacheFolder());

    CLI::App app("Create and inspect Quorvale Looper cards and card images.", "cuebench-card");
    useShortCommandList(app);
    app.require_subcommand(1);
    // -q and -v are the program's and are taken after any command too.
    app.fallthrough();
    app.add_flag_callback(
        "-q,--quiet", [] { TerminalProgress::setShown(false); },
        "no progress line, even on a terminal");
    app.add_flag_callback(
        "-v,--verbose", [] { Diagnostics::setStream(&std::cerr); },
        "the disk layer's diagnostic lines on standard error (as CUEBENCH_DIAGNOSTICS)");
    app.set_version_flag("--version", TOOL_VERSION_TEXT, "print the version and exit");
    addCreateCommand(app);
    addInfoCommand(app);
    addListCommand(app);
    addPresetsCommand(app);
    addImportCommand(app);
    addExportCommand(app);
    addTitleCommand(app);
    addSetCommand(app);
    addOrderCommands(app);
    addCopySettingsCommand(app);
    addCopyLoopCommand(app);
    addBackupCommand(app);
    addRestoreCommand(app);
    addCheckCommand(app);
    addHistoryCommand(app);
    addUndoCommand(app);
    addRedoCommand(app);
    addHelpCommand(app);
    // Set after the commands, so that the table is shown once, in the program's own help.
    app.footer(std::string(ARGUMENTS_TEXT) + "\n" + EXIT_STATUS_TEXT);
    if (const std::optional<int> printed = printGeneratedPage(app, CUEBENCH_VERSION, argc, argv))
        return *printed;

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << wrappedHelp(app.help(), helpWidth());
        return 0;
    } catch (const CLI::Success& e) { // --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageError(app, e, argc, argv);
    } catch (const ClosedPipe&) {
        endForTheClosedPipe();
    } catch (const Interruption::Interrupted& e) {
        std::cerr << "cuebench-card: Interrupted: " << escapedText(e.what()) << std::endl;
        return EXIT_INTERRUPTED;
    } catch (const CardToolError& e) {
        if (Interruption::requested()) {
            std::cerr << "cuebench-card: Interrupted: " << escapedText(e.what()) << std::endl;
            return EXIT_INTERRUPTED;
        }
        std::cerr << "cuebench-card: " << localeText(escapedText(e.what())) << std::endl;
        return e.status;
    } catch (const std::exception& e) {
        std::cerr << "cuebench-card: " << escapedText(e.what()) << std::endl;
        return EXIT_FAILED;
    }
    if (Interruption::requested()) {
        std::cerr << "cuebench-card: Interrupted: the command had finished its work" << std::endl;
        return EXIT_INTERRUPTED;
    }
    // Output that could not be written (a full disk, a closed pipe) is a failure too.
    std::cout.flush();
    if (!std::cout && errno == EPIPE)
        endForTheClosedPipe();
    if (!std::cout) {
        std::cerr << "cuebench-card: Could not write the output: " << std::strerror(errno)
                  << std::endl;
        return EXIT_FAILED;
    }
    return 0;
}
