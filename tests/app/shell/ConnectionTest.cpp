// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up's connection: one model per looper disk with its display name, loaded under the
// progress dialog, and the choice of exactly one looper.
#include "app/shell/LController.h"
#include "app/shell/LProgressBar.h"
#include "app/shell/LooperConnection.h"
#include "model/Preset.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/app/shell/ModalAnswerer.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>
#include <iostream>

namespace {

// Drives LooperConnection with card images handed in through a disk source, or found by default
// discovery, and checks the models it builds, their names and the choice among them. The images
// get different preset counts, so that a model can be traced back to its card. Where selectLooper
// is to end the program, the statement runs in a forked child, which reports on standard error;
// the parent then matches that text and the exit status.
constexpr std::uint64_t CARD_BYTES = 1ull << 30;

// Looper disks of card images, validated as discovery hands them over.
LooperConnection::DiskSource disksOf(const std::vector<const CardImage*>& cards) {
    // The list of pointers is copied into the source, but not the images, which must outlive every
    // call of it. Each call opens the disks anew.
    return [cards] {
        std::vector<std::unique_ptr<LooperDisk>> disks;
        for (const CardImage* card : cards) {
            disks.push_back(card->openLooper());
            EXPECT_TRUE(disks.back()->isFormatted());
        }
        return disks;
    };
}

// Collects the names in the order of the container, and checks on the way that each model carries
// the name it is listed under.
std::vector<std::string> namesOf(const LooperConnection::LooperMap& loopers) {
    std::vector<std::string> names;
    for (const auto& [name, looper] : loopers) {
        EXPECT_EQ(looper->looperName, name);
        names.push_back(name);
    }
    return names;
}

TEST(ConnectionTest, ThreeLoopersAreNamedInDiscoveryOrderUnderTheLoadingDialog) {
    CardImage a(CARD_BYTES, 2), b(CARD_BYTES, 3), c(CARD_BYTES, 4);
    LooperConnection connection;
    connection.setDiskSource(disksOf({&a, &b, &c}));

    // Timers run while loading sets progress values: look at the dialog then.
    std::vector<QString> seen;
    QTimer look;
    // An interval of 0 fires whenever events are processed. The test runs no event loop of its
    // own, so the look happens only while getLoopers lets events through.
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<LProgressDialog*>(w); dialog && dialog->isVisible())
                seen.push_back(dialog->windowTitle() + "|" + dialog->label->text() + "|" +
                               QString::number(dialog->subProgress->maximum()));
    });
    look.start();
    const LooperConnection::LooperMap loopers = connection.getLoopers();
    look.stop();

    EXPECT_EQ(namesOf(loopers), (std::vector<std::string>{"Quorvale Looper", "Quorvale Looper(1)",
                                                          "Quorvale Looper(2)"}));
    // The index is a position, not a key: 2 is the third disk, card c with its 4 presets.
    EXPECT_EQ(loopers[2].second->Presets.size(), 4u);
    EXPECT_TRUE(connection.loopers.empty()) << "kept only by selectLooper";
    // Stops here if the dialog was never seen, since front and back need at least one entry.
    ASSERT_FALSE(seen.empty());
    // The last field is the maximum of the inner progress bar, which follows the preset count of
    // the card being loaded: 2 for the first card, 4 for the last.
    EXPECT_EQ(seen.front(), "Loading...|Initializing Presets|2");
    EXPECT_EQ(seen.back(), "Loading...|Initializing Presets|4");
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<LProgressDialog*>(w) && w->isVisible());
}

TEST(ConnectionTest, DefaultDiscoveryFindsTheNamedCardImages) {
    CardImage a(CARD_BYTES, 2), b(CARD_BYTES, 2);
    // No disk source is set in this test, so the paths must come through the environment variable.
    ScopedEnvironment images("CUEBENCH_CARD_IMAGES", a.path() + ":" + b.path());
    LooperConnection connection;
    const auto loopers = connection.getLoopers();
    EXPECT_EQ(namesOf(loopers),
              (std::vector<std::string>{"Quorvale Looper", "Quorvale Looper(1)"}));
}

TEST(ConnectionTest, OneLooperIsSelected) {
    CardImage card(CARD_BYTES, 3);
    LooperConnection connection;
    connection.setDiskSource(disksOf({&card}));
    // With exactly one looper the call returns, so this test needs no child process. The pointer
    // returned is the one the connection keeps.
    LooperHW* looper = connection.selectLooper();
    ASSERT_NE(looper, nullptr);
    EXPECT_EQ(connection.looper, looper);
    EXPECT_EQ(connection.loopers.size(), 1u);
    EXPECT_EQ(looper->looperName, "Quorvale Looper");
    EXPECT_EQ(looper->Presets.size(), 3u);
    EXPECT_TRUE(connection.tmpdir.isEmpty());
}

// In a child process: the real message box without a parent, answered, then exit status 0.
TEST(ConnectionTest, NoLooperShowsItsPopupAndEnds) {
    EXPECT_EXIT(
        {
            LooperConnection connection;
            connection.setDiskSource([] { return std::vector<std::unique_ptr<LooperDisk>>{}; });
            ModalAnswerer answerer([](QMessageBox& box) {
                // Standard error is what EXPECT_EXIT matches its pattern against, so the box's
                // title, text and parent are written there before OK is pressed.
                std::cerr << "BOX " << box.windowTitle().toStdString() << ": "
                          << box.text().toStdString()
                          << (box.parentWidget() ? " (parented)" : " (no parent)") << std::endl;
            });
            connection.selectLooper();
            std::exit(7); // not reached: selectLooper ends the program
        },
        ::testing::ExitedWithCode(0),
        "BOX No Loopers Found: Connect Quorvale Looper via USB and Restart\\.  Cuebench Will Now "
        "Close\\. \\(no parent\\)");
}

// Both models are built before the number of loopers is judged.
TEST(ConnectionTest, TwoLoopersShowTheirPopupAfterBothAreBuilt) {
    // The counts 2 and 3 differ, so "3 presets" at position 1 shows that the second card's model
    // was complete when the popup came.
    CardImage a(CARD_BYTES, 2), b(CARD_BYTES, 3);
    EXPECT_EXIT(
        {
            LooperConnection connection;
            connection.setDiskSource(disksOf({&a, &b}));
            ToldMessages told([&](const std::string& title, const std::string& text) {
                // The connection is captured by reference and read when the popup is raised, so
                // the text gives the number of models at that moment.
                std::cerr << "POPUP " << title << ": " << text << " after "
                          << connection.loopers.size() << " models with "
                          << connection.loopers[1].second->Presets.size() << " presets"
                          << std::endl;
            });
            controller.divertTo(&told);
            connection.selectLooper();
            std::exit(7);
        },
        ::testing::ExitedWithCode(0),
        "POPUP Too Many Loopers Found: Please Connect only a SINGLE QUORVALE Looper via USB and "
        "Restart\\.  Cuebench Will Now Close\\. after 2 models with 3 presets");
}

// A read-only card's model is built like the others (without loading's writes), so two
// pedals are refused as two before the read-only card is.
TEST(ConnectionTest, TwoLoopersAreJudgedBeforeAReadOnlyCard) {
    CardImage a(CARD_BYTES, 2), b(CARD_BYTES, 3);
    // Taken before the fork. The child opens the same image file, so anything it wrote to this
    // card would change the hash that the parent compares at the end.
    const std::string before = b.contentHash();
    EXPECT_EXIT(
        {
            LooperConnection connection;
            connection.setDiskSource([&] {
                std::vector<std::unique_ptr<LooperDisk>> disks;
                disks.push_back(a.openLooper());
                disks.push_back(std::make_unique<LooperDisk>(
                    PhysicalDisk::openImage(b.path(), OpenMode::ReadOnly)));
                // The results are dropped here; the call puts the disks through the same
                // validation as in disksOf.
                for (auto& d : disks)
                    d->isFormatted();
                return disks;
            });
            ToldMessages told([&](const std::string& title, const std::string&) {
                std::cerr << "POPUP " << title << " after " << connection.loopers.size()
                          << " models" << std::endl;
            });
            controller.divertTo(&told);
            connection.selectLooper();
            std::exit(7);
        },
        ::testing::ExitedWithCode(0), "POPUP Too Many Loopers Found after 2 models");
    EXPECT_EQ(b.contentHash(), before);
}

} // namespace
