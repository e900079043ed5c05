// cuebench-card list: the looper disks that discovery finds, the same search the editor makes
// at start-up (the connected pedals, or the card images named in CUEBENCH_CARD_IMAGES).
#include "app/discovery/AccessMessages.h"
#include "app/discovery/LooperManager.h"
#include "tools/CardTool.h"

#include <iostream>

namespace {

void list() {
    LooperManager manager(
        [](const std::string& candidate, const std::string& reason) {
            std::cerr << "cuebench-card: skipping " << candidate << ": " << reason << std::endl;
        },
        OpenMode::ReadOnly);
    const LooperDiskList found = manager.getLooperList();
    if (found.empty() && !manager.candidatesWithoutAccess().empty())
        throw CardToolError(std::string(NO_ACCESS_TITLE) + ": " +
                            noAccessText(manager.candidatesWithoutAccess()));
    if (found.empty())
        std::cout << "No Loopers Found" << std::endl;
    for (const auto& disk : found)
        std::cout << disk->toString() << std::endl;
}

} // namespace

void addListCommand(CLI::App& app) {
    CLI::App* cmd = app.add_subcommand(
        "list", "List the looper disks found: the connected pedals, or the card images named in "
                "CUEBENCH_CARD_IMAGES.");
    cmd->callback(list);
}
