// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up with a pedal that is there but cannot be used as it is: no access for this user, or
// a card that can only be read. Each ends with one popup and exit status 0, nothing written.
#include "DiskIO/system/Platform.h"
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "tests/DiskIO/LoopDevice.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/DiskIO/Unprivileged.h"
#include "tests/app/shell/ModalAnswerer.h"
#include "tests/model/ModelTestSupport.h"

#include <QApplication>
#include <filesystem>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <regex>

namespace {

constexpr std::uint64_t CARD_BYTES = 256ull << 20;

std::string quoted(const std::string& text) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

// Shows every popup on standard error with whether a model had been built by then (a model is
// built under the loading dialog).
void reportPopups(LooperConnection& connection) {
    // Lives until the forked child ends.
    static std::optional<ToldMessages> told;
    told.emplace([&connection](const std::string& title, const std::string& text) {
        bool loading = false;
        for (QWidget* w : QApplication::topLevelWidgets())
            loading = loading || qobject_cast<LProgressDialog*>(w);
        std::cerr << "POPUP " << title << ": " << text
                  << (loading || !connection.loopers.empty() ? " (after a model)" : " (no model)")
                  << std::endl;
    });
    controller.divertTo(&*told);
}

TEST(AccessPopup, APedalThisUserMayNotOpenIsNamedInsteadOfNoLoopersFound) {
    EXPECT_EXIT(
        {
            Platform::setOsName("Linux");
            LooperConnection connection;
            connection.setDiskSource([] {
                return LooperConnection::FoundDisks({}, {"/dev/sdb", "/dev/sdc"});
            });
            reportPopups(connection);
            connection.selectLooper();
            std::exit(7); // not reached
        },
        ::testing::ExitedWithCode(0),
        "^POPUP No Access to the Looper: The Quorvale Looper at /dev/sdb and /dev/sdc was found, "
        "but your user may not open it\\. Install the cuebench package, or copy the udev rule "
        "packaging/linux/70-cuebench\\.rules from the source tree into /etc/udev/rules\\.d as "
        "root; then unplug the pedal, plug it in again and Restart\\.  Cuebench Will Now "
        "Close\\. \\(no model\\)\n$");
}

// Every model is built before the loopers are judged; a read-only card's model makes none of
// loading's writes, and after its popup the card is opened read-only.
TEST(AccessPopup, AReadOnlyCardOpensReadOnlyAfterItsPopupWithoutWrites) {
    CardImage card(CARD_BYTES, 3);
    const std::string before = card.contentHash();
    EXPECT_EXIT(
        {
            LooperConnection connection;
            connection.setDiskSource([&card] {
                std::vector<std::unique_ptr<LooperDisk>> disks;
                disks.push_back(std::make_unique<LooperDisk>(
                    PhysicalDisk::openImage(card.path(), OpenMode::ReadOnly)));
                disks.back()->isFormatted();
                return disks;
            });
            reportPopups(connection);
            LooperHW* looper = connection.selectLooper();
            std::exit(looper && looper->readOnly ? 7 : 8);
        },
        ::testing::ExitedWithCode(7),
        "POPUP Read-Only Card: The card at " + quoted(card.path()) +
            " can be read but not written, and Cuebench writes every change to the card at "
            "once\\. Cuebench opens it read-only: its presets can be looked at, its loops "
            "played, saved and backed up, but nothing can be changed\\. To edit it, make it "
            "writable \\(the card's lock switch, or the permissions of the file\\) and "
            "Restart\\. \\(after a model\\)\n$");
    EXPECT_EQ(card.contentHash(), before);
}

// Real discovery of a listed card image or device, met by a user without privileges in a
// forked child, with the real message box.
struct UserCase {
    const char* name;
    bool loopDevice;
    std::filesystem::perms mode; // of the image
    const char* title;
    bool opens = false; // the card is opened (read-only) after the popup
};

void PrintTo(const UserCase& c, std::ostream* os) {
    *os << c.name;
}

class AccessPopupAsUser : public testing::TestWithParam<UserCase> {};

TEST_P(AccessPopupAsUser, ShowsOnePopupNamingTheCardAndEnds) {
    if (!runningAsRoot())
        GTEST_SKIP() << "needs root to let another user meet the card";
    const UserCase& c = GetParam();
    CardImage card(CARD_BYTES, 2);
    std::filesystem::permissions(card.path(), c.mode);
    std::unique_ptr<LoopDevice> loop;
    if (c.loopDevice) {
        loop = std::make_unique<LoopDevice>(card.path());
        if (!loop->ok())
            GTEST_SKIP() << "no loop device could be attached";
    }
    const std::string path = loop ? loop->path() : card.path();
    const std::string before = card.contentHash();

    EXPECT_EXIT(
        {
            if (!becomeUnprivileged())
                std::exit(8);
            qputenv("CUEBENCH_CARD_IMAGES", path.c_str());
            LooperConnection connection;
            ModalAnswerer answerer([](QMessageBox& box) {
                std::cerr << "BOX " << box.windowTitle().toStdString() << ": "
                          << box.text().toStdString()
                          << (box.parentWidget() ? " (parented)" : " (no parent)") << std::endl;
            });
            connection.selectLooper();
            std::exit(7);
        },
        ::testing::ExitedWithCode(c.opens ? 7 : 0),
        "BOX " + std::string(c.title) + ": [^\n]*" + quoted(path) +
            (c.opens ? "[^\n]*Restart\\. \\(no parent\\)\n"
                     : "[^\n]*Cuebench Will Now Close\\. \\(no parent\\)\n"));
    EXPECT_EQ(card.contentHash(), before);
}

using std::filesystem::perms;
INSTANTIATE_TEST_SUITE_P(
    Table, AccessPopupAsUser,
    testing::Values(UserCase{"ImageWithoutPermission", false,
                             perms::owner_read | perms::owner_write, "No Access to the Looper"},
                    UserCase{"LoopDevice", true, perms::owner_read | perms::owner_write,
                             "No Access to the Looper"},
                    UserCase{"ReadOnlyImage", false,
                             perms::owner_read | perms::group_read | perms::others_read,
                             "Read-Only Card", true}),
    [](const testing::TestParamInfo<UserCase>& info) { return std::string(info.param.name); });

} // namespace
