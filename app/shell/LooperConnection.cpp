// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up side of the connection: the looper disks found, one model each, and the choice of
// the one looper to edit.
#include "app/shell/LooperConnection.h"

#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "app/brokerclient/BrokerStartup.h"
#include "app/discovery/AccessMessages.h"
#include "app/discovery/LooperManager.h"
#include "app/shell/DialogProgress.h"
#include "app/shell/EditorHistory.h"
#include "app/shell/LController.h"
#include "app/shell/Settings.h"
#include "model/CardDamage.h"
#include "model/LooperHW.h"
#include "model/Preset.h"

#include <algorithm>

LooperConnection connection;

namespace {

const std::string LOOPER_NAME(LOOPER_DISPLAY_NAME);

std::string displayName(const LooperConnection::LooperMap& loopers) {
    auto taken = [&](const std::string& name) {
        return std::any_of(loopers.begin(), loopers.end(),
                           [&](const auto& entry) { return entry.first == name; });
    };
    if (!taken(LOOPER_NAME))
        return LOOPER_NAME;
    for (int n = 1;; ++n) {
        const std::string name = LOOPER_NAME + "(" + std::to_string(n) + ")";
        if (!taken(name))
            return name;
    }
}

// The path of a disk that was opened for reading only; nullptr for every other disk.
const std::string* readOnlyPath(DiskObject& disk) {
    auto* physical = dynamic_cast<PhysicalDisk*>(&disk);
    return physical && physical->readOnly() ? &physical->DrivePath : nullptr;
}

// A damaged block found while loading: one popup before the window opens, which then marks it.
void tellDamage(const LooperHW& looper) {
    if (looper.slotTableDamage)
        controller.createPopup(CardDamage::DAMAGED_SLOT_TABLE_TITLE,
                               QString::fromStdString(CardDamage::damagedSlotTableText(looper)));
    else if (const std::string text = CardDamage::damagedPresetsText(looper); !text.empty())
        controller.createPopup(CardDamage::DAMAGED_PRESETS_TITLE, QString::fromStdString(text));
}

[[noreturn]] void endWithPopup(const std::string& title, const std::string& text, int status = 0) {
    controller.createPopup(QString::fromStdString(title),
                           QString::fromStdString(text + WILL_NOW_CLOSE));
    controller.exitApplication(status);
}

} // namespace

LooperConnection::LooperConnection()
    : diskSource_([] {
          // On Windows discovery goes through the disk broker, which the editor starts when
          // none answers; a broker whose disk does not validate ends the editor silently, no
          // broker that can be trusted with a message and status 1.
          LooperManager manager({}, OpenMode::ReadWrite, [] {
              BrokerStartup startup;
              startup.program = Settings::sectorgate().toStdString();
              startup.exitSilently = [] { controller.exitApplication(); };
              startup.endWithMessage = [](const std::string& title, const std::string& text) {
                  endWithPopup(title, text, 1);
              };
              return connectThroughBroker(startup);
          });
          auto disks = manager.getLooperList();
          return FoundDisks(std::move(disks), manager.candidatesWithoutAccess());
      }) {}

LooperConnection::~LooperConnection() = default;

void LooperConnection::setDiskSource(DiskSource source) {
    diskSource_ = std::move(source);
}

LooperConnection::LooperMap LooperConnection::getLoopers() {
    FoundDisks discovered = diskSource_();
    std::vector<std::unique_ptr<LooperDisk>>& disks = discovered.disks;
    noAccess = std::move(discovered.noAccess);
    Diagnostics::out() << "List of looper disks found:" << std::endl;
    for (const auto& disk : disks)
        Diagnostics::out() << "  " << disk->toString() << std::endl;
    // Every model is built before the loopers are judged; a card that cannot be written gets a
    // model that makes none of loading's writes, and is refused after the count.
    readOnlyCards.clear();
    LooperMap found;
    for (auto& disk : disks) {
        std::string name = displayName(found);
        DialogProgress progress(nullptr);
        const std::string* readOnly = readOnlyPath(disk->OurDisk());
        if (readOnly)
            readOnlyCards.push_back(*readOnly);
        auto looperModel = std::make_unique<LooperHW>(name, std::move(disk), &progress,
                                                      readOnly != nullptr, &editorHistory);
        found.emplace_back(std::move(name), std::move(looperModel));
    }
    return found;
}

LooperHW* LooperConnection::selectLooper() {
    loopers = getLoopers();
    if (loopers.empty() && !noAccess.empty())
        endWithPopup(NO_ACCESS_TITLE, noAccessText(noAccess));
    if (loopers.empty()) {
        controller.createPopup(
            NO_LOOPERS_TITLE,
            QString::fromStdString("Connect " + LOOPER_NAME +
                                   " via USB and Restart.  Cuebench Will Now Close."));
        controller.exitApplication();
    }
    if (loopers.size() > 1) {
        controller.createPopup("Too Many Loopers Found",
                               "Please Connect only a SINGLE QUORVALE Looper via USB and "
                               "Restart.  Cuebench Will Now Close.");
        controller.exitApplication();
    }
    looper = loopers.front().second.get();
    // The editor writes at once: a card it cannot write is opened read-only, after saying so.
    if (!readOnlyCards.empty())
        controller.createPopup(QString::fromStdString(READ_ONLY_TITLE),
                               QString::fromStdString(readOnlyText(readOnlyCards.front())));
    tellDamage(*looper);
    Diagnostics::out() << loopers.front().first << " " << looper->toString() << std::endl;
    return looper;
}
