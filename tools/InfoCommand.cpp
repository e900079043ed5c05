// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card info CARD [--json]
#include "DiskIO/system/AmountText.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/RecordOutput.h"
#include "tools/SettingsJson.h"
#include "tools/ToolLooper.h"

#include <iostream>

namespace {

// Shows a card's superblock, slot table and slot headers, as text or as JSON. info() reads the
// blocks through a card opened read-only and hands the same values to printText or printJson. Only
// the JSON form goes on to load the model, through a ToolLooper, for the settings. If that fails,
// the blocks are printed all the same and the command then ends with EXIT_LEFT_OUT.
struct InfoOptions {
    std::string card;
    bool json = false;
};

void printText(const NamedItems& superBlock, const Value::List& slots,
               const std::vector<NamedItems>& headers) {
    std::cout << "Superblock:\n";
    printRecord(std::cout, superBlock, 2);
    std::cout << "Slot table: " << counted(slots.size(), "slot", "slots") << "\n";
    // Slots count from 0 here, the same index that info() passes to getSlotHeader.
    for (std::size_t i = 0; i < slots.size(); ++i)
        std::cout << "  slot " << i << ": " << slots[i]["SizeInMB"].toInt() << " MB from sector "
                  << slots[i]["FirstSector"].toInt() << "\n";
    for (std::size_t i = 0; i < headers.size(); ++i) {
        std::cout << "Slot " << i << " header:\n";
        printRecord(std::cout, headers[i], 2);
    }
}

// The blocks' fields as the card holds them, then the settings in the pedal's words as the
// model reads them (a model that writes nothing).
void printJson(const std::string& card, const NamedItems& superBlock, const Value::List& slots,
               const std::vector<NamedItems>& headers) {
    nlohmann::ordered_json out;
    out["superblock"] = toJson(superBlock);
    out["slots"] = nlohmann::ordered_json::array();
    // Relies on `headers` running parallel to `slots`, one header for each slot in the same order,
    // as info() builds it; there is no bounds check.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        nlohmann::ordered_json slot = toJson(slots[i]);
        slot["header"] = toJson(headers[i]);
        out["slots"].push_back(slot);
    }
    // The blocks are shown whatever the model makes of them: a card it cannot load still
    // shows its fields, and the settings are said to be left out.
    std::string leftOut;
    // Opens the card a second time, by its path, while info() still holds it open. The looper
    // lives only inside this block and is gone before anything is printed.
    try {
        ToolLooper looper(card, OpenMode::ReadOnly);
        out["settings"] = settingsJson(*looper);
    } catch (const std::exception& e) {
        // The key stays, as null, so a reader of the JSON can tell settings left out from a
        // misspelt name. The message is kept for later, because throwing here would lose the
        // blocks gathered so far.
        out["settings"] = nullptr;
        leftOut = e.what();
    }
    std::cout << out.dump(2) << std::endl;
    if (!leftOut.empty())
        throw CardToolError("The settings could not be read: " + leftOut, EXIT_LEFT_OUT);
}

void info(const InfoOptions& o) {
    auto card = openValidatedCard(o.card, OpenMode::ReadOnly);
    const NamedItems superBlock = card->getSuperBlock();
    const NamedItems slotsInfo = card->getSlotsInfo();
    const Value::List& slots = slotsInfo["Slots"].list();
    std::vector<NamedItems> headers;
    // A header that cannot be read and throws ends the command before any output, in both forms.
    for (std::size_t i = 0; i < slots.size(); ++i)
        headers.push_back(card->getSlotHeader(static_cast<int>(i)));
    if (o.json)
        printJson(o.card, superBlock, slots, headers);
    else
        printText(superBlock, slots, headers);
}

} // namespace

void addInfoCommand(CLI::App& app) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Show the superblock, slot table and slot headers.\n\n"
                "With --json: superblock and slots (each slot's header under header) hold the "
                "blocks' fields under the card's own names; settings holds the settings in the "
                "pedal's words, as presets --json "
                "shows them (its presets and pedal objects).");
    cmd->add_option("CARD", options->card, "card device or image file")->required();
    cmd->add_flag("--json", options->json, "print JSON");
    setExamples(cmd, {{"cuebench-card info /dev/sdb", "the blocks of the pedal's card, as text"},
                      {"cuebench-card info card.img --json", "the same as JSON"}});
    // Runs inside the parse once the options are filled, so what info() throws travels out through
    // the parse call.
    cmd->callback([options] { info(*options); });
}
