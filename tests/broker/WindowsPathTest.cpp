// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's Windows path on this machine: the OS switch set to Windows, the real Sectorgate
// beside the test program (where Settings::sectorgate() looks), card images as the pedal.
#include "DiskIO/discovery/CardImages.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "app/brokerclient/BrokerProxy.h"
#include "app/brokerclient/BrokerStartup.h"
#include "app/shell/LController.h"
#include "app/shell/LooperConnection.h"
#include "app/shell/Settings.h"
#include "model/LooperHW.h"
#include "model/Preset.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/DiskIO/ToldMessages.h"
#include "tests/broker/BrokerProcess.h"
#include "tests/broker/FakeBroker.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/ScopedEnvironment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

// 256 MiB, which is 524288 sectors of 512 bytes.
constexpr std::uint64_t SMALL_CARD = 256ull << 20;
constexpr int PRESETS = 3;

class WindowsPath : public testing::Test {
  protected:
    void SetUp() override {
        Platform::setOsName("Windows");
        Diagnostics::setStream(&diagnostics);
        nameAllSlots(card);
    }
    // The OS name and the diagnostics stream are process-wide and outlive the fixture. The stream
    // pointer has to be dropped here, before the diagnostics member it points to is destroyed.
    void TearDown() override {
        Diagnostics::setStream(nullptr);
        Platform::setOsName(std::nullopt);
        std::filesystem::remove_all(configFolder);
    }

    // The start-up of the editor, pointed at another program when asked.
    BrokerStartup startup(std::string program = "") const {
        BrokerStartup s;
        s.program = program.empty() ? Settings::sectorgate().toStdString() : program;
        s.keyFile = brokerKeyFilePath();
        s.pause = 20ms;
        s.exitSilently = [] { controller.exitApplication(); };
        return s;
    }
    // A broker already serving with the editor's key, as one left from an earlier run.
    std::unique_ptr<BrokerProcess> brokerLeftRunning() const {
        brokerKeyForEditor(brokerKeyFilePath());
        auto broker = std::make_unique<BrokerProcess>(
            card.path(), std::vector<std::string>{brokerKeyFilePath()});
        EXPECT_TRUE(broker->waitUntilServing());
        return broker;
    }
    // The popups of a forked child go to its standard error, where EXPECT_EXIT sees them.
    static void popupsToStandardError() {
        static ToldMessages told([](const std::string& title, const std::string& text) {
            std::cerr << "POPUP " << title << ": " << text << std::endl;
        });
        controller.divertTo(&told);
        Diagnostics::setStream(&std::cerr);
    }

    CardImage card{SMALL_CARD, PRESETS};
    std::filesystem::path configFolder =
        std::filesystem::path(card.path()).parent_path() / "config";
    ScopedEnvironment config{"XDG_CONFIG_HOME", configFolder.string()};
    ScopedEnvironment images{CARD_IMAGES_VARIABLE, card.path()};
    std::ostringstream diagnostics;
};

// The checksum sits big-endian in the last four bytes of a 512-byte block: 12 34 56 78 in hex
// gives 0x12345678. The casts keep a first byte of 0x80 or more from being shifted into the sign
// bit of an int.
std::uint32_t storedChecksum(const Bytes& block) {
    return std::uint32_t{block[508]} << 24 | std::uint32_t{block[509]} << 16 |
           std::uint32_t{block[510]} << 8 | block[511];
}

TEST_F(WindowsPath, TheEditorStartsTheBrokerAndEditsTheCardThroughIt) {
    // A broker already on the port would be used instead of started, and the rest of the test
    // would then prove nothing about starting one.
    ASSERT_TRUE(brokerPortIsFree());
    LooperConnection editor; // registers the broker connection of the editor's start-up
    LooperHW* looper = editor.selectLooper();
    EXPECT_THAT(diagnostics.str(), HasSubstr("Error ")) << "no broker answered at first";
    EXPECT_EQ(looper->looperData->toString(), "LooperDisk(BrokerProxy('127.0.0.1:18419'))");
    // The mask leaves only the nine permission bits, which must equal 0600: the key is readable by
    // its owner alone.
    EXPECT_EQ(std::filesystem::status(brokerKeyFilePath()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    looper->Presets[1]->setMeasuresIn(3);
    // Read from the image itself, not through the broker, so it shows that the edit reached the
    // card: 3 measures become 288 ticks.
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), 3 * 4 * 24);

    looper->looperData->closeDisk(); // what closing the main window does
    // The broker is another process and may still be ending when closeDisk returns, hence the
    // polling for up to 3 seconds.
    EXPECT_TRUE(eventually(brokerPortIsFree, 3s)) << "the broker ended";
}

// Made-up methods, which once pushed the editor's credentials out of the broker's memory, and
// more connections than the broker keeps, each sending request after request without the key.
TEST_F(WindowsPath, UnderFloodsWithoutTheKeyTheEditorStartsAndSavesASetting) {
    auto broker = brokerLeftRunning();
    sendMadeUpMethods(2000);
    ConnectionFlood flood(32);
    ASSERT_TRUE(eventually([&] { return flood.connected > 100; }, 10s));
    const auto start = std::chrono::steady_clock::now();
    LooperConnection editor;
    LooperHW* looper = editor.selectLooper();
    looper->Presets[1]->setMeasuresIn(3);
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), 3 * 4 * 24);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    looper->looperData->closeDisk();
    EXPECT_EQ(broker->waitForExit(3s), 0);
}

// The key file was replaced (here: it was open to others, so the editor makes a new key) while
// a broker with the old key serves: that broker ends, and the one the editor starts takes over.
TEST_F(WindowsPath, ABrokerWhoseKeyWasReplacedGivesWayToTheEditorsNewOne) {
    auto old = brokerLeftRunning();
    std::filesystem::permissions(brokerKeyFilePath(), std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    BrokerStartup s = startup();
    s.pause = 500ms;
    auto disk = connectThroughBroker(s);
    EXPECT_EQ(old->waitForExit(3s), 0) << old->output();
    EXPECT_EQ(disk->readRawSectors(0, 1), card.readSectors(0, 1));
    disk->closeDisk();
    EXPECT_TRUE(eventually(brokerPortIsFree, 3s));
}

TEST_F(WindowsPath, ABrokerAlreadyServingIsUsedAndNoneStarted) {
    auto broker = brokerLeftRunning();
    auto disk = connectThroughBroker(startup("/nonexistent/Sectorgate"));
    EXPECT_THAT(diagnostics.str(), Not(HasSubstr("Error ")));
    EXPECT_TRUE(disk->OurDisk().SafeToWrite());
    EXPECT_EQ(disk->readRawSectors(0, 1), card.readSectors(0, 1));
    disk->closeDisk();
    EXPECT_EQ(broker->waitForExit(3s), 0);
}

TEST_F(WindowsPath, NoBrokerCanStartSoTheEditorSaysSoAndEndsWithStatusOne) {
    EXPECT_EXIT(
        {
            popupsToStandardError();
            BrokerStartup s = startup("/nonexistent/Sectorgate");
            s.probeLimit = 100ms;
            s.endWithMessage = [](const std::string& title, const std::string& text) {
                std::cerr << "POPUP " << title << ": " << text << std::endl;
            };
            connectThroughBroker(s);
            std::cerr << "RETURNED" << std::endl;
        },
        testing::ExitedWithCode(1),
        testing::AllOf(testing::ContainsRegex("(ERROR: [^\n]*\n){11}"),
                       HasSubstr("POPUP Sectorgate: Sectorgate is not answering."),
                       Not(HasSubstr("RETURNED"))));
}

TEST_F(WindowsPath, ABrokerDiskThatNoLongerValidatesEndsTheEditorSilently) {
    auto broker = brokerLeftRunning();
    // Wiped only once the broker is serving, so its own start saw a valid card and the failure
    // falls to the editor's validation.
    card.writeSectors(0, Bytes(SECTOR_SIZE, 0)); // the superblock is gone
    EXPECT_EXIT(
        {
            popupsToStandardError();
            connectThroughBroker(startup());
            std::cerr << "RETURNED" << std::endl;
        },
        testing::ExitedWithCode(0),
        testing::AllOf(Not(HasSubstr("POPUP")), Not(HasSubstr("RETURNED"))));
}

// Another user's program holds the port first and plays broker: it opens sessions and answers
// every call as a broker would, but cannot prove the key.
TEST_F(WindowsPath, AProgramSquattingThePortGetsNoWriteAndNothingABrokerAccepts) {
    const std::string timeAnswer =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><dateTime.iso8601>"
        "20261218T10:00:00</dateTime.iso8601></value></param></params></methodResponse>";
    FakeBroker squatter(
        BROKER_PORT,
        [&](const std::string& request) {
            if (request.find("\r\nX-Sectorgate-Open: ") != std::string::npos)
                return FakeBroker::response("", "200 OK",
                                            "X-Sectorgate-Session: " + std::string(32, '7') +
                                                "\r\nX-Sectorgate-Proof: " + std::string(64, '0') +
                                                "\r\n");
            return FakeBroker::response(timeAnswer);
        },
        "nobody");
    EXPECT_EXIT(
        {
            popupsToStandardError();
            BrokerStartup s = startup();
            s.endWithMessage = [](const std::string& title, const std::string& text) {
                std::cerr << "POPUP " << title << ": " << text << std::endl;
            };
            connectThroughBroker(s);
            std::cerr << "RETURNED" << std::endl;
        },
        testing::ExitedWithCode(1),
        testing::AllOf(HasSubstr("POPUP Sectorgate: Sectorgate is not answering."),
                       Not(HasSubstr("RETURNED"))));
    squatter.stop(); // the port is free again, and every request it received is recorded
    const std::vector<std::string> received = squatter.requests();
    ASSERT_FALSE(received.empty());
    bool authorized = false;
    for (const std::string& request : received) {
        EXPECT_THAT(request, Not(HasSubstr("setSafeToWrite")));
        EXPECT_THAT(request, Not(HasSubstr("writeData")));
        EXPECT_THAT(request, Not(HasSubstr(readBrokerKey(brokerKeyFilePath()))));
        authorized = authorized || request.find("X-Sectorgate-Mac: ") != std::string::npos;
    }
    EXPECT_TRUE(authorized) << "the squatter was sent authenticated requests to replay";

    // A real broker afterwards does nothing for any of them: a replayed open at most opens a
    // session whose key only a holder of the key can make.
    auto broker = brokerLeftRunning();
    const auto before = card.contentHash();
    for (const std::string& request : received) {
        const std::string answer = exchange(request);
        if (request.find("X-Sectorgate-Open: ") == std::string::npos) {
            EXPECT_EQ(statusOf(answer), 401) << request.substr(0, 400);
        }
        EXPECT_THAT(answer, Not(HasSubstr("<methodResponse>")));
    }
    EXPECT_EQ(card.contentHash(), before);
    BrokerProxy editor(readBrokerKey(brokerKeyFilePath()));
    EXPECT_EQ(editor.readData(PARTITION_START, 1), card.readSectors(0, 1)) << "it serves on";
    editor.closeDisk();
}

TEST_F(WindowsPath, ABrokerKilledMidEditGivesTheSavePopupAndLeavesWholeHeaders) {
    auto broker = brokerLeftRunning();
    LooperHW looper("Quorvale Looper", connectThroughBroker(startup()));
    looper.Presets[1]->setMeasuresIn(3);
    // The edit to 3 measures is finished by now; the edits to 5 and 6 meet a dead broker.
    broker->killNow();

    PopupRecorder recorder;
    looper.Presets[1]->setMeasuresIn(5);
    looper.Presets[2]->setMeasuresIn(6);
    ASSERT_FALSE(recorder.popups.empty());
    EXPECT_EQ(recorder.popups.front().first, "No Looper");

    for (int slot = 1; slot < PRESETS; ++slot) {
        const Bytes block = card.readSectors(slotFirstSector(card, slot), 1);
        // The checksum stored in the block is compared with one computed from its contents, so a
        // header written only in part would throw.
        EXPECT_NO_THROW(DiskSectorLayout::checkBlockChecksum(block, storedChecksum(block), "slot"))
            << slot;
    }
    // Still 288 ticks from the edit before the kill; 5 measures would have given 480.
    EXPECT_EQ(cardSlotHeader(card, 1)["MidiTicksPerLoop"].toInt(), 3 * 4 * 24);
}

} // namespace
