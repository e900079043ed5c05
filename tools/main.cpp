// cuebench-card: create and inspect looper cards and card images from the command line.
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/LargeBuffers.h"
#include "tools/CardTool.h"

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    keepLargeBuffersForReuse();
    // The disk layer's diagnostic lines would get in the way of the output: they go to
    // standard error when CUEBENCH_DIAGNOSTICS is set, nowhere otherwise.
    Diagnostics::setStream(std::getenv("CUEBENCH_DIAGNOSTICS") ? &std::cerr : nullptr);

    CLI::App app("Create and inspect Quorvale Looper cards and card images.", "cuebench-card");
    app.require_subcommand(1);
    addCreateCommand(app);
    addInfoCommand(app);
    addListCommand(app);
    addPresetsCommand(app);
    addImportCommand(app);
    addExportCommand(app);
    addTitleCommand(app);
    addBackupCommand(app);
    addRestoreCommand(app);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return EXIT_USAGE;
    } catch (const std::exception& e) {
        std::cerr << "cuebench-card: " << e.what() << std::endl;
        return EXIT_BAD_INPUT;
    }
    return 0;
}
