// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program on its Windows path under a private Xvfb server, with a real
// Sectorgate that floods without the key are aimed at: the editor still opens its window, and a
// setting typed into it reaches the card.
#include "DiskIO/format/LooperFormatConstants.h"
#include "app/brokerclient/BrokerProxy.h"
#include "app/shell/LController.h"
#include "app/window/LMainWindow.h"
#include "model/LooperHW.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/app/window/EditorProcess.h"
#include "tests/broker/BrokerProcess.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/TestFolder.h"
#include "ui/MeasureMidi.h"
#include "ui/PresetBox.h"

#include <QCoreApplication>
#include <QLayout>
#include <QScrollArea>
#include <QSpinBox>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(EditorUnderFlood, OpensItsWindowAndSavesASettingWithinTenSeconds) {
    const fs::path work = testFolder("cuebench-broker-window");
    CardImage card(1ull << 30, 4);
    nameAllSlots(card);
    fs::create_directories(work);
    XServer x;
    // Where the real program lays it out on this screen, found before the broker takes the card.
    const auto measures = controlOnScreen(x, work, cardEnvironment(work, card.path()),
                                          QStringLiteral("Measures of loop 1 of preset 1"));
    ASSERT_TRUE(measures.has_value());
    // On Windows the key and the card's history live in the local application-data folder.
    const fs::path local = work / "local";
    const std::string keyFile = (local / "Cuebench" / "broker.key").string();
    brokerKeyForEditor(keyFile);
    BrokerProcess broker(card.path(), std::vector<std::string>{keyFile});
    ASSERT_TRUE(broker.waitUntilServing());
    sendMadeUpMethods(2000);
    ConnectionFlood flood(32);
    ASSERT_TRUE(eventually([&] { return flood.connected > 100; }, 10s));

    QProcessEnvironment env = cardEnvironment(work, card.path());
    env.insert(QStringLiteral("CUEBENCH_OS"), QStringLiteral("Windows"));
    env.insert(QStringLiteral("LOCALAPPDATA"), QString::fromStdString(local.string()));
    const auto start = std::chrono::steady_clock::now();
    TestProgram editor(QStringLiteral(CUEBENCH_EDITOR), {}, &x, work, "cuebench", env);
    const QString window = x.waitForWindow("Quorvale 3", 10000);
    ASSERT_FALSE(window.isEmpty()) << editor.err() << editor.out();
    x.click(x.windowOrigin(window) + *measures);
    x.key(window, "ctrl+a");
    x.key(window, "3");
    // Here the Windows path has no folder for the card's history (its paths are not Windows
    // paths), so the editor asks before a change it cannot undo: it goes on without.
    const QString question = x.waitForWindow("No Snapshot", 10000);
    ASSERT_FALSE(question.isEmpty()) << editor.out();
    x.key(question, "Tab");
    x.key(question, "space");
    EXPECT_TRUE(
        waitUntil([&] { return cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt() == 3 * 4 * 24; },
                  10000, 50))
        << editor.out() << editor.err();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    x.key(window, "ctrl+q");
    EXPECT_EQ(editor.finish(), 0) << editor.err();
    EXPECT_EQ(broker.waitForExit(3s), 0) << "closing the window closes the broker's disk";
    fs::remove_all(work);
}

// Something holds the broker's port and never answers: the editor says so and ends with 1,
// never silently and never blaming the card.
TEST(EditorWithoutBroker, SaysSectorgateIsNotAnsweringAndEndsWithStatusOne) {
    const fs::path work = testFolder("cuebench-broker-window");
    fs::create_directories(work);
    CardImage card(1ull << 30, 4);
    const int silent = listenOnLoopback(BROKER_PORT, 64);
    ASSERT_GE(silent, 0);
    XServer x;
    QProcessEnvironment env = cardEnvironment(work, card.path());
    env.insert(QStringLiteral("CUEBENCH_OS"), QStringLiteral("Windows"));
    env.insert(QStringLiteral("LOCALAPPDATA"), QString::fromStdString((work / "local").string()));
    TestProgram editor(QStringLiteral(CUEBENCH_EDITOR), {}, &x, work, "cuebench", env);
    const QString box = x.waitForWindow("Sectorgate", 40000);
    ASSERT_FALSE(box.isEmpty()) << editor.out() << editor.err();
    EXPECT_NE(editor.out().find("Sectorgate is not answering."), std::string::npos);
    EXPECT_FALSE(x.hasWindow("Looper Could Not Be Read"));
    x.key(box, "Return");
    EXPECT_EQ(editor.finish(), 1) << editor.err();
    // The broker the editor started takes the port once it is free; it is closed, not left.
    ::close(silent);
    const std::string key = readBrokerKey((work / "local" / "Cuebench" / "broker.key").string());
    EXPECT_TRUE(waitForBroker(key, 10s));
    BrokerProxy(key).closeDisk();
    EXPECT_TRUE(eventually(brokerPortIsFree, 3s));
    fs::remove_all(work);
}

} // namespace
