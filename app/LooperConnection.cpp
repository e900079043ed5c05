// Start-up side of the connection: the looper disks found, one model each, and the choice of
// the one looper to edit.
#include "LooperConnection.h"

#include "BrokerStartup.h"
#include "Diagnostics.h"
#include "DialogLoadProgress.h"
#include "LController.h"
#include "LooperFormatConstants.h"
#include "LooperHW.h"
#include "LooperManager.h"
#include "Preset.h"
#include "Settings.h"

#include <algorithm>

// A global, constructed before main; its constructor installs callbacks and leaves the search for
// disks to getLoopers.
LooperConnection connection;

namespace {

const std::string LOOPER_NAME(LOOPER_DISPLAY_NAME);

// Picks the first free name: the plain one for the first looper, then the same with (1) for the
// second and (2) for the third. The loop ends because the list of taken names is finite.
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

} // namespace

LooperConnection::LooperConnection() : diskSource_([] { return LooperManager().getLooperList(); }) {
    // On Windows discovery goes through the disk broker, which the editor starts when none
    // answers; the two ways the broker cannot serve end the editor silently.
    LooperManager::setBrokerConnection([] {
        // Filled in when the callback runs, so the program path is the one in the settings at that
        // time.
        BrokerStartup startup;
        startup.program = Settings::sectorgate().toStdString();
        startup.keyFile = brokerKeyFilePath();
        startup.exitSilently = [] { controller.exitApplication(); };
        return connectThroughBroker(startup);
    });
}

LooperConnection::~LooperConnection() = default;

void LooperConnection::setDiskSource(DiskSource source) {
    diskSource_ = std::move(source);
}

// Builds one model per disk, in the order the disk source gives them. Ownership of each disk
// passes to its model, which is why the disks are logged before the loop that moves them out.
LooperConnection::LooperMap LooperConnection::getLoopers() {
    std::vector<std::unique_ptr<LooperDisk>> disks = diskSource_();
    Diagnostics::out() << "List of looper disks found:" << std::endl;
    for (const auto& disk : disks)
        Diagnostics::out() << "  " << disk->toString() << std::endl;
    LooperMap found;
    for (auto& disk : disks) {
        // Checked against the loopers added so far, so each one must be appended before the next
        // name is chosen.
        std::string name = displayName(found);
        DialogLoadProgress progress;
        auto looperModel = std::make_unique<LooperHW>(name, std::move(disk), &progress);
        found.emplace_back(std::move(name), std::move(looperModel));
    }
    return found;
}

LooperHW* LooperConnection::selectLooper() {
    loopers = getLoopers();
    if (loopers.empty()) {
        controller.createPopup(
            "No Loopers Found",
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
    // The caller gets a borrowed pointer: `loopers` owns the model, and another selectLooper
    // replaces the list and destroys it.
    looper = loopers.front().second.get();
    Diagnostics::out() << loopers.front().first << " " << looper->toString() << std::endl;
    return looper;
}
