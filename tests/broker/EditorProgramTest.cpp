// SPDX-License-Identifier: GPL-3.0-or-later
// The real cuebench program on its Windows path (CUEBENCH_OS=Windows) with the real Sectorgate
// beside it, on card images.
#include "DiskIO/format/LooperFormatConstants.h"
#include "app/brokerclient/BrokerProxy.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/broker/BrokerProcess.h"

#include <csignal>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint64_t SMALL_CARD = 256ull << 20;

// cuebench started with the Windows switch, the image and a key-file folder of its own.
class Editor {
  public:
    Editor(const std::string& image, const fs::path& config) {
        std::vector<std::string> environment{"CUEBENCH_OS=Windows", "CUEBENCH_CARD_IMAGES=" + image,
                                             "XDG_CONFIG_HOME=" + config.string(),
                                             "QT_QPA_PLATFORM=offscreen"};
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("CUEBENCH_", 0) != 0 && text.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
                text.rfind("QT_QPA_PLATFORM=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string program = CUEBENCH_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("cannot start " + program);
    }
    ~Editor() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // The exit status once it ended within `limit`, -1 otherwise.
    int waitForExit(std::chrono::milliseconds limit) {
        int status = 0;
        if (!eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit))
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
};

class EditorProgram : public testing::Test {
  protected:
    // A broker the editor started is asked to end even when the test failed half way: left
    // running, it would hold the test's output open.
    void TearDown() override {
        try {
            BrokerProxy(readBrokerKey(keyFile())).closeDisk();
        } catch (const std::exception&) {
        }
        fs::remove_all(config);
    }
    std::string keyFile() const { return (config / "cuebench" / "broker.key").string(); }

    CardImage card{SMALL_CARD, 2};
    fs::path config = fs::path(card.path()).parent_path() / "config";
};

TEST_F(EditorProgram, StartsTheBrokerBesideItAndEditsThroughIt) {
    ASSERT_TRUE(brokerPortIsFree());
    Editor editor(card.path(), config);
    // The editor made its key, started Sectorgate with it, validated the card and opened its
    // window: the broker serves that key, and the card's write flag is set.
    ASSERT_TRUE(eventually([&] { return fs::exists(keyFile()); }, 5s));
    const std::string key = readBrokerKey(keyFile());
    ASSERT_TRUE(waitForBroker(key, 10s));
    BrokerProxy broker(key);
    const Bytes data(SECTOR_SIZE, 0x3c);
    ASSERT_TRUE(eventually(
        [&] {
            try {
                broker.writeData(PARTITION_START + 5000, data); // refused until validated
                return true;
            } catch (const BrokerFault&) {
                return false;
            }
        },
        10s));
    broker.flush();
    EXPECT_EQ(card.readSectors(5000, 1), data);
    EXPECT_EQ(editor.waitForExit(100ms), -1) << "the editor runs on with its window";
    broker.closeDisk();
    EXPECT_TRUE(eventually(brokerPortIsFree, 3s));
}

TEST_F(EditorProgram, EndsSilentlyWhenTheBrokersDiskDoesNotValidate) {
    brokerKeyForEditor(keyFile());
    BrokerProcess broker(card.path(), std::vector<std::string>{keyFile()});
    ASSERT_TRUE(broker.waitUntilServing());
    card.writeSectors(0, Bytes(SECTOR_SIZE, 0)); // the superblock is gone
    Editor editor(card.path(), config);
    EXPECT_EQ(editor.waitForExit(10s), 0);
    EXPECT_TRUE(broker.waitUntilServing(100ms)) << "the broker is left serving";
}

} // namespace
