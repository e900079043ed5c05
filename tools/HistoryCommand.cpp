// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card history CARD [--limit BYTES] [--json]: the steps kept for the card, newest first.
#include "backup/BackupManifest.h"
#include "model/OutsideText.h"
#include "model/StepWords.h"
#include "tools/ByteSize.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/LocaleText.h"
#include "tools/ToolHistory.h"

#include <iomanip>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace {

// Lists the steps kept for one card, as a table or as a JSON object, and can set the history's
// limit on the way. The callback hands the parsed options to history(), which opens the card
// read-only and then its history; list() does the rest. There the limit is set before the steps
// are read, so the listing and the totals are taken under the new limit. A damaged step does not
// cut the listing short: it is printed with the others, and the command fails afterwards.
struct ListOptions {
    std::string card;
    // Empty when --limit is not given; the limit is then left as it is, which a plain 0 could not
    // express.
    std::optional<std::uint64_t> limit;
    bool json = false;
};

// In MiB, as the limit's M counts.
std::string mebibytes(std::uint64_t bytes) {
    // 1 << 20 is 1048576, so 1572864 bytes read "1.5 MiB"; with one decimal, 50000 bytes read "0.0
    // MiB".
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1 << 20) << " MiB";
    return text.str();
}

void printText(const CardHistory& history, const std::vector<StepInfo>& steps) {
    // std::left stays in force for the rows below, but std::setw holds for the next item only and
    // is repeated there. A value wider than its column is printed in full and pushes the rest of
    // its row along.
    std::cout << std::left << std::setw(6) << "Step" << std::setw(21) << "Time" << std::setw(8)
              << "Preset"
              << "What" << std::endl;
    for (const StepInfo& s : steps)
        std::cout << std::setw(6) << s.id << std::setw(21) << stepTime(s.time) << std::setw(8)
                  << stepTarget(s.preset) << localeText(escapedText(s.what))
                  << (s.undone ? " (undone)" : "") << std::endl;
    std::cout << steps.size() << (steps.size() == 1 ? " step, " : " steps, ")
              << mebibytes(history.bytesUsed()) << " of at most " << mebibytes(history.limit())
              << ", in " << history.folder() << std::endl;
}

// What a step changed, as data: a preset's number, or one of the kinds of change that belong
// to no preset.
void putTarget(nlohmann::ordered_json& step, int preset) {
    // Both keys are written for every step. Preset 3 gives 3 and "preset"; GLOBAL_SETTINGS gives
    // null and "global"; a negative value that is neither of the two named ones counts as the
    // whole card.
    step["preset"] = preset >= 0 ? nlohmann::ordered_json(preset) : nullptr;
    step["scope"] = preset >= 0                 ? "preset"
                    : preset == GLOBAL_SETTINGS ? "global"
                    : preset == SLOT_ORDER      ? "order"
                                                : "card";
}

void printJson(const CardHistory& history, const std::vector<StepInfo>& steps) {
    // The explicit array makes a card without steps print [] and not null. ordered_json keeps the
    // keys in the order they are added, so moving an update changes the output.
    nlohmann::ordered_json out{{"steps", nlohmann::ordered_json::array()}};
    for (const StepInfo& s : steps) {
        nlohmann::ordered_json step{{"step", s.id}, {"time", isoTime(s.time)}};
        putTarget(step, s.preset);
        step.update({{"what", s.what},
                     {"undone", s.undone},
                     {"damaged", s.damaged},
                     {"stopped_part_way", s.stoppedPartWay},
                     {"bytes", s.bytes}});
        out["steps"].push_back(step);
    }
    out.update({{"bytes_used", history.bytesUsed()},
                {"limit", history.limit()},
                {"folder", history.folder()}});
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

// The error at the end names just the first damaged step in the list, and comes after the output
// is complete, so a script using --json still gets a whole object along with the failure.
void list(CardHistory* history, const ListOptions& o) {
    if (o.limit)
        history->setLimit(*o.limit);
    const std::vector<StepInfo> steps = history->steps();
    if (o.json)
        printJson(*history, steps);
    else
        printText(*history, steps);
    // Listed, and said where it cannot be missed: undo and redo stop at such a step.
    for (const StepInfo& s : steps)
        if (s.damaged)
            throw CardToolError("step " + std::to_string(s.id) + " of the card's history is " +
                                escapedText(s.what));
}

void history(const ListOptions& o) {
    auto card = openValidatedCard(o.card, OpenMode::ReadOnly);
    // Declared after the card, so it is destroyed before the card it was opened from.
    auto history = openCardHistory(*card);
    try {
        list(history.get(), o);
    } catch (const HistoryError& e) {
        throw CardToolError(e.what());
    } catch (const EditRefused& e) {
        refusedChange(e);
    }
}

} // namespace

void addHistoryCommand(CLI::App& app) {
    // The options are bound to these fields by reference and filled during the parse, when this
    // function has returned; the callback's copy of the pointer keeps them alive until then.
    auto o = std::make_shared<ListOptions>();
    // ShortCommandList shows the text up to the blank line, so the first paragraph has to make
    // sense alone.
    CLI::App* cmd = app.add_subcommand(
        "history",
        "List the changes kept for a card, newest first; undo and redo take them back.\n\n"
        "With --json: an object with steps, bytes_used and limit (in bytes) and folder (where "
        "the steps are kept). Each step holds step (its number), time (UTC, ISO 8601), preset "
        "(its number, or null for a change of no one preset), scope (preset, global, order or "
        "card: the whole card), what, undone, damaged (its record cannot be read; what says "
        "why), stopped_part_way (an undo or redo of it was interrupted) and bytes (what its "
        "snapshots take).");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    // The transform works on the text before it is converted to a number: 512M arrives in `limit`
    // as 536870912.
    cmd->add_option("--limit", o->limit,
                    std::string("keep at most this much for the card, oldest first out (default "
                                "2G): ") +
                        BYTE_SIZE_TEXT)
        ->transform(byteSizeOption());
    cmd->add_flag("--json", o->json, "print JSON");
    setExamples(cmd, {{"cuebench-card history /dev/sdb",
                       "the changes kept for the pedal's card, newest first"},
                      {"cuebench-card history card.img --limit 512M",
                       "keep at most 512 MiB of changes for this card"},
                      {"cuebench-card history card.img --json | jq '.steps[0].what'",
                       "what the newest change was, for a script"}});
    cmd->callback([o] { history(*o); });
}
