// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/PresetOrder.h"

#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperDisk.h"
#include "DiskIO/system/Diagnostics.h"
#include "history/CardEdit.h"
#include "model/CardDamage.h"
#include "model/LooperHW.h"
#include "model/ModelMessages.h"
#include "model/ModelPopup.h"
#include "model/Preset.h"
#include "model/PresetNumbers.h"

#include <functional>
#include <numeric>
#include <stdexcept>

namespace {

std::string presetName(int n) {
    return "Preset " + std::to_string(n);
}

// The first sector of each slot as the card's table lists them now.
std::vector<std::int64_t> listedSlots(LooperDisk& card) {
    std::vector<std::int64_t> firsts;
    const NamedItems table = card.getSlotsInfo(); // kept while its list is walked
    for (const Value& slot : table["Slots"].list())
        firsts.push_back(slot["FirstSector"].toInt());
    return firsts;
}

// The card's order as the model knows it: each preset's header names its own first sector.
bool modelMatches(const LooperHW& looper, const std::vector<std::int64_t>& firsts) {
    // Checked first, because the loop below indexes the model's presets by the table's positions.
    if (firsts.size() != looper.Presets.size())
        return false;
    for (std::size_t n = 0; n < firsts.size(); ++n) {
        const Preset& preset = *looper.Presets[n];
        // A preset without slotData has no address to compare, so it counts as matching.
        if (preset.slotData && (*preset.slotData)["ThisAddress"].toInt() != firsts[n])
            return false;
    }
    return true;
}

// The presets in their new order: place i holds what place order[i] held.
void takeOrder(LooperHW& looper, const std::vector<int>& order) {
    // The old list stays reachable by former number while the new one is filled. `order` must name
    // each old place exactly once: a repeated one would push an emptied pointer, which the line
    // setting presetNum then dereferences.
    std::vector<std::unique_ptr<Preset>> old = std::move(looper.Presets);
    looper.Presets.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
        looper.Presets.push_back(std::move(old[static_cast<std::size_t>(order[i])]));
        looper.Presets.back()->presetNum = static_cast<int>(i);
    }
}

// The shared path of a move and a swap: lock, compare the table with the model, write, flush, and
// only then reorder the model. `write` must do to the card's table exactly what `order` does to
// the list, since nothing here derives one from the other.
bool reorder(LooperHW& looper, const std::string& what, std::vector<int> order,
             const std::function<void()>& write) {
    for (const auto& preset : looper.Presets)
        emit preset->aboutToWrite(); // the players stop reading the loops first
    // Declared outside the try so that the handler can see it. It stays empty until the table has
    // been read and matched.
    std::vector<std::int64_t> expected;
    try {
        Change change;
        change.preset = SLOT_ORDER;
        change.what = what;
        CardEdit edit(looper.edits(), std::move(change));
        edit.lock();
        // Read after lock(), so the comparison and the expected result rest on the table as it
        // stands just before the write.
        const std::vector<std::int64_t> before = listedSlots(*looper.looperData);
        if (!modelMatches(looper, before)) {
            ModelPopup::createPopup(ModelMessages::NO_LOOPER,
                                    "Another program changed the order of this card's presets "
                                    "since it was loaded; nothing was moved. Load the card again.");
            return false;
        }
        // Moving 1 to 3 among five slots gives the order 0 2 3 1 4, so the addresses of those
        // slots, in that sequence, are what the table should list afterwards.
        for (int from : order)
            expected.push_back(before[static_cast<std::size_t>(from)]);
        edit.beforeWrite();
        write();
        // Inside the try, so a failed flush is handled like a failed write and the model is not
        // reordered unchecked.
        looper.looperData->flush();
    } catch (const EditRefused& e) {
        looper.edits().refused(e);
        return false;
    } catch (const std::exception& e) {
        Diagnostics::out() << "Reorder of presets failed: " << e.what() << std::endl;
        ModelPopup::failedWrite(ModelMessages::NO_LOOPER, ModelMessages::RECONNECT_LOOPER);
        // The table is one sector: the card holds the old order or the new one.
        try {
            // The error may have come after the table reached the card, so it is read back and the
            // model follows if the new order is there. If this read fails too, the model keeps the
            // old order. The result is false either way.
            if (!expected.empty() && listedSlots(*looper.looperData) == expected)
                takeOrder(looper, order);
        } catch (const std::exception&) {
        }
        return false;
    }
    takeOrder(looper, order);
    return true;
}

std::vector<int> identity(const LooperHW& looper) {
    std::vector<int> order(looper.Presets.size());
    std::iota(order.begin(), order.end(), 0);
    return order;
}

// Runs before the order list is built: the erase, insert and swap on that list rely on both
// numbers lying within it.
void refuseUnless(const LooperHW& looper, int a, int b) {
    if (const std::string why = reorderRefusal(looper, a, b); !why.empty())
        throw std::invalid_argument(why);
}

} // namespace

std::string reorderRefusal(const LooperHW& looper, int a, int b) {
    if (std::string why = CardDamage::cardChangeRefusal(looper, "moved"); !why.empty())
        return why;
    const int count = static_cast<int>(looper.Presets.size());
    for (int n : {a, b}) {
        // Tested before the range, so that the canvas gets its own sentence instead of "There is
        // no preset 0".
        if (n == 0)
            return "The blank canvas (preset 0) keeps its place";
        // The count includes the canvas: with five slots, 1 to 4 pass and 5 is refused.
        if (n < 1 || n >= count)
            return noSuchPreset(n, count);
    }
    if (a == b)
        return presetName(a) + " is already in that place";
    return {};
}

bool movePreset(LooperHW& looper, int from, int to) {
    refuseUnless(looper, from, to);
    std::vector<int> order = identity(looper);
    order.erase(order.begin() + from);
    // `to` is the final place in both directions, although the erase has shortened the list. From
    // 0 1 2 3 4, moving 1 to 3 gives 0 2 3 4 and then 0 2 3 1 4; moving 3 to 1 gives 0 3 1 2 4.
    // For the last place this inserts at the end.
    order.insert(order.begin() + to, from);
    return reorder(looper, "Move " + presetName(from) + " to " + std::to_string(to), order,
                   [&] { looper.looperData->moveSlot(from, to); });
}

bool swapPresets(LooperHW& looper, int a, int b) {
    refuseUnless(looper, a, b);
    std::vector<int> order = identity(looper);
    // Presets between the two keep their numbers, unlike in a move.
    std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]);
    return reorder(looper, "Swap Presets " + std::to_string(a) + " and " + std::to_string(b), order,
                   [&] { looper.looperData->swapSlots(a, b); });
}
