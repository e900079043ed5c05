// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card history CARD [--limit BYTES]: the steps kept for the card, newest first.
#include "model/OutsideText.h"
#include "model/StepWords.h"
#include "tools/ByteSize.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/LocaleText.h"
#include "tools/ToolHistory.h"

#include <iomanip>
#include <iostream>
#include <sstream>

namespace {

struct ListOptions {
    std::string card;
    std::optional<std::uint64_t> limit;
};

// In MiB, as the limit's M counts.
std::string mebibytes(std::uint64_t bytes) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(1) << static_cast<double>(bytes) / (1 << 20) << " MiB";
    return text.str();
}

void list(CardHistory* history, const ListOptions& o) {
    if (o.limit)
        history->setLimit(*o.limit);
    const std::vector<StepInfo> steps = history->steps();
    std::cout << std::left << std::setw(6) << "Step" << std::setw(21) << "Time" << std::setw(8)
              << "Preset"
              << "What" << std::endl;
    for (const StepInfo& s : steps)
        std::cout << std::setw(6) << s.id << std::setw(21) << stepTime(s.time) << std::setw(8)
                  << stepTarget(s.preset) << localeText(escapedText(s.what))
                  << (s.undone ? " (undone)" : "") << std::endl;
    std::cout << steps.size() << (steps.size() == 1 ? " step, " : " steps, ")
              << mebibytes(history->bytesUsed()) << " of at most " << mebibytes(history->limit())
              << ", in " << history->folder() << std::endl;
    // Listed, and said where it cannot be missed: undo and redo stop at such a step.
    for (const StepInfo& s : steps)
        if (s.damaged)
            throw CardToolError("step " + std::to_string(s.id) + " of the card's history is " +
                                escapedText(s.what));
}

void history(const ListOptions& o) {
    auto card = openValidatedCard(o.card, OpenMode::ReadOnly);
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
    auto o = std::make_shared<ListOptions>();
    CLI::App* cmd = app.add_subcommand(
        "history", "List the changes kept for a card, newest first; undo and redo take them back.");
    cmd->add_option("CARD", o->card, "card device or image file")->required();
    cmd->add_option("--limit", o->limit,
                    std::string("keep at most this much for the card, oldest first out (default "
                                "2G): ") +
                        BYTE_SIZE_TEXT)
        ->transform(byteSizeOption());
    setExamples(cmd, {{"cuebench-card history /dev/sdb",
                       "the changes kept for the pedal's card, newest first"},
                      {"cuebench-card history card.img --limit 512M",
                       "keep at most 512 MiB of changes for this card"}});
    cmd->callback([o] { history(*o); });
}
