// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card list [--json]: the looper disks that discovery finds, the same search the editor
// makes at start-up (the connected pedals, or the card images named in CUEBENCH_CARD_IMAGES),
// one path a line, as the other commands take it.
#include "DiskIO/device/PhysicalDisk.h"
#include "app/discovery/AccessMessages.h"
#include "app/discovery/LooperManager.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace {

// Registers the list subcommand and prints the disks that LooperManager finds, as plain paths or
// as a JSON array. The search opens disks read-only and reports skipped candidates through a
// callback to standard error, which leaves standard output to the results. Both output forms take
// the path from the same helper, so scripts and people see the same names.
std::string pathOf(LooperDisk& disk) {
    // DrivePath is the form the other commands accept as CARD; other kinds of disk have only their
    // text form to offer.
    if (const auto* physical = dynamic_cast<const PhysicalDisk*>(&disk.OurDisk()))
        return physical->DrivePath;
    return disk.OurDisk().toString();
}

void list(bool json) {
    LooperManager manager(
        [](const std::string& candidate, const std::string& reason) {
            std::cerr << "cuebench-card: skipping " << escapedText(candidate) << ": "
                      << escapedText(reason) << std::endl;
        },
        OpenMode::ReadOnly);
    const LooperDiskList found = manager.getLooperList();
    if (found.empty() && !manager.candidatesWithoutAccess().empty())
        throw CardToolError(std::string(NO_ACCESS_TITLE) + ": " +
                            noAccessText(manager.candidatesWithoutAccess()));
    if (json) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& disk : found)
            out.push_back({{"path", pathOf(*disk)}, {"size", disk->OurDisk().getSize()}});
        std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
    } else {
        for (const auto& disk : found)
            std::cout << escapedText(pathOf(*disk)) << std::endl;
    }
    // Standard output holds paths alone, so that a script reading it line by line is never
    // handed the message as a path; "nothing found" is the status.
    if (found.empty())
        throw CardToolError(NO_LOOPERS_TITLE);
}

} // namespace

void addListCommand(CLI::App& app) {
    auto json = std::make_shared<bool>(false);
    CLI::App* cmd = app.add_subcommand(
        "list", "List the looper disks found, one path a line: the connected pedals, or the "
                "card images named in CUEBENCH_CARD_IMAGES.\n\nStandard output holds the paths "
                "alone; when none is found, \"No Loopers Found\" goes to standard error and the "
                "exit status is 1.");
    cmd->add_flag("--json", *json, "print JSON: an array of {\"path\", \"size\"} (size in bytes)");
    setExamples(cmd, {{"cuebench-card list", "the connected pedals' card devices"},
                      {"cuebench-card list --json | jq -r '.[0].path'",
                       "the first pedal's device, for a script"}});
    cmd->callback([json] { list(*json); });
}
