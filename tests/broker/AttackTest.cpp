// SPDX-License-Identifier: GPL-3.0-or-later
// Sectorgate attacked as another user of the machine would: a relay that changes what passes,
// recorded requests sent again after traffic that could reset the broker's memory of them,
// floods of requests and connections without the key, and a broker restarted under a client.
#include "DiskIO/format/LooperFormatConstants.h"
#include "app/brokerclient/BrokerProxy.h"
#include "broker/BrokerClient.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/broker/BrokerProcess.h"
#include "tests/broker/FakeBroker.h"
#include "tests/broker/HiddenBroker.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testing::HasSubstr;

constexpr std::uint64_t SMALL_CARD = 256ull << 20;
constexpr int CONNECTION_LIMIT = 16;

// `text` with its first `from` replaced by `to` (of the same length, so that the
// Content-Length still holds); unchanged when it has none.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    if (const std::size_t at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A program of user nobody that forwards each request to the broker and its answer back,
// changing requests and answers as it is told: on the broker's port when the broker is hidden
// in a namespace of its own, otherwise on a port of its own.
struct Relay {
    using Change = std::function<std::string(const std::string& request)>;
    using ChangeAnswer = std::function<std::string(const std::string& request, std::string)>;
    explicit Relay(Change changeRequest, ChangeAnswer changeAnswer = nullptr,
                   const HiddenBroker* hidden = nullptr)
        : program(
              hidden ? BROKER_PORT : 0,
              [=](const std::string& request) {
                  const std::string changed = changeRequest(request);
                  std::string answer = hidden ? hidden->exchange(changed) : exchange(changed);
                  return changeAnswer ? changeAnswer(request, std::move(answer)) : answer;
              },
              "nobody") {}
    FakeBroker program;
};

// The call fails for want of a proof: it was refused, or its answer was not the broker's.
bool refused(const std::function<void()>& call) {
    try {
        call();
    } catch (const BrokerNotProven&) {
        return true;
    }
    return false;
}

// The editor talks to 127.0.0.1:18419 as always; what listens there is another user's program
// that relays to the real broker.
TEST(SectorgateAttack, ARelayThatChangesBodiesGetsNothingDoneAndNoAnswerBelieved) {
    CardImage card(SMALL_CARD, 2);
    const std::filesystem::path keys = std::filesystem::path(card.path()).parent_path();
    const std::string keyFile = BrokerProcess::makeKeyFile(keys);
    const std::string key = readBrokerKey(keyFile);
    HiddenBroker broker(card.path(), keyFile);
    const std::string before = card.contentHash();
    const Bytes superblock = card.readSectors(0, 1);
    const auto same = [](const std::string& request) { return request; };

    // A write meant for sector 133120 is turned into one of the superblock.
    {
        Relay relay(
            [](const std::string& request) {
                return replaced(request, "<string>133120</string>", "<string>131072</string>");
            },
            nullptr, &broker);
        BrokerProxy editor(key);
        ASSERT_TRUE(eventually([&] { return !refused([&] { editor.setSafeToWrite(true); }); }, 5s));
        EXPECT_TRUE(refused([&] { editor.writeData(133120, Bytes(SECTOR_SIZE, 0x55)); }));
    }
    // A read of 141312 is turned into a read of the superblock.
    {
        Relay relay(
            [](const std::string& request) {
                return replaced(request, "<int>141312</int>", "<int>131072</int>");
            },
            nullptr, &broker);
        BrokerProxy editor(key);
        EXPECT_TRUE(refused([&] { editor.readData(141312, 8); }));
    }
    // The broker's own proven answer to one read is handed back for another.
    {
        Relay relay(
            same,
            [](const std::string& request, std::string answer) {
                static std::string firstRead;
                if (request.find("<methodName>readData<") == std::string::npos)
                    return answer;
                if (firstRead.empty())
                    firstRead = answer;
                return firstRead;
            },
            &broker);
        BrokerProxy editor(key);
        EXPECT_EQ(editor.readData(PARTITION_START, 1), superblock) << "the first goes through";
        EXPECT_TRUE(refused([&] { editor.readData(141312, 1); }));
    }
    EXPECT_EQ(card.readSectors(0, 1), superblock);
    EXPECT_EQ(card.contentHash(), before);
    Relay relay(same, nullptr, &broker);
    BrokerProxy(key).closeDisk();
}

// Requests as they passed a recording relay, unchanged.
struct Recorder {
    Relay relay{[](const std::string& request) { return request; }};
    std::vector<std::string> requests() { return relay.program.requests(); }
};

// What could make a broker forget what it has accepted, sent without the key: recorded
// requests with their counters (or Digest counts) set back, made-up methods, opens with a
// made-up MAC.
void resetAttempts(const std::vector<std::string>& recorded) {
    for (const std::string& request : recorded) {
        std::string reset = request;
        for (const char* counter : {"X-Sectorgate-Counter: ", "nc="}) {
            const std::size_t at = reset.find(counter);
            if (at == std::string::npos)
                continue;
            const std::size_t start = at + std::strlen(counter);
            const std::size_t end = reset.find_first_of(",\r", start);
            const std::string zero(counter[0] == 'n' ? end - start : 1, '0');
            exchange(reset.substr(0, start) + zero + reset.substr(end), 500ms);
            exchange(reset.substr(0, start) + "1" + reset.substr(end), 500ms);
        }
    }
    for (int i = 0; i < 200; ++i)
        exchange("M" + std::to_string(i) + " /RPC2 HTTP/1.1\r\nHost: x\r\n\r\n", 500ms);
    exchange("POST /RPC2 HTTP/1.1\r\nHost: x\r\nX-Sectorgate-Open: " + std::string(64, 'a') +
                 "\r\nX-Sectorgate-Mac: " + std::string(64, 'b') + "\r\nContent-Length: 0\r\n\r\n",
             500ms);
}

TEST(SectorgateAttack, ARecordedRequestIsRefusedWhateverCameBetween) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess broker(card.path());
    ASSERT_TRUE(broker.waitUntilServing());
    BrokerProxy(broker.key()).setSafeToWrite(true);
    std::vector<std::string> recorded;
    {
        Recorder recorder;
        BrokerProxy editor(broker.key(), recorder.relay.program.port());
        editor.writeData(PARTITION_START + 2000, Bytes(SECTOR_SIZE, 0x11));
        editor.flush();
        recorder.relay.program.stop();
        recorded = recorder.requests();
    }
    ASSERT_FALSE(recorded.empty());
    // The sector is written anew: the recorded write would put the old bytes back.
    BrokerProxy editor(broker.key());
    editor.writeData(PARTITION_START + 2000, Bytes(SECTOR_SIZE, 0x22));
    editor.flush();
    resetAttempts(recorded);
    for (const std::string& request : recorded) {
        const std::string answer = exchange(request);
        EXPECT_THAT(answer, testing::Not(HasSubstr("<methodResponse>"))) << request.substr(0, 300);
    }
    EXPECT_EQ(card.readSectors(2000, 1), Bytes(SECTOR_SIZE, 0x22));
    EXPECT_EQ(editor.readData(PARTITION_START + 2000, 1), Bytes(SECTOR_SIZE, 0x22))
        << "the editor's own session goes on";
    editor.closeDisk();
}

TEST(SectorgateAttack, FloodsWithoutTheKeyNeitherEvictNorShutOutTheEditor) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess broker(card.path());
    ASSERT_TRUE(broker.waitUntilServing());
    BrokerProxy kept(broker.key()); // a session and connection from before the floods
    EXPECT_EQ(kept.readData(PARTITION_START, 1), card.readSectors(0, 1));
    sendMadeUpMethods(2000);
    EXPECT_EQ(kept.readData(PARTITION_START, 1), card.readSectors(0, 1));

    ConnectionFlood flood(2 * CONNECTION_LIMIT);
    ASSERT_TRUE(eventually([&] { return flood.connected > 200; }, 10s));
    // A newcomer gets in, and so does every call of it and of the kept client.
    BrokerProxy newcomer(broker.key());
    int answered = 0;
    for (int call = 0; call < 20; ++call) {
        try {
            answered += newcomer.readData(PARTITION_START, 1) == card.readSectors(0, 1);
            answered += kept.readData(PARTITION_START, 1) == card.readSectors(0, 1);
        } catch (const DiskIOError& e) {
            ADD_FAILURE() << call << ": " << e.what();
        }
    }
    EXPECT_EQ(answered, 40);
    BrokerProxy(broker.key()).closeDisk();
}

TEST(SectorgateAttack, AClientGoesOnQuietlyWithABrokerStartedAnew) {
    CardImage card(SMALL_CARD, 2);
    auto first = std::make_unique<BrokerProcess>(card.path());
    ASSERT_TRUE(first->waitUntilServing());
    const std::string keyFile = first->keyFile();
    const std::string key = first->key();
    BrokerProxy editor(key);
    EXPECT_EQ(editor.readData(PARTITION_START, 1), card.readSectors(0, 1));
    first->killNow();
    BrokerProcess second(card.path(), std::vector<std::string>{keyFile});
    ASSERT_TRUE(second.waitUntilServing());
    // The new broker knows no session: the client opens one and its call goes through.
    EXPECT_EQ(editor.readData(PARTITION_START, 1), card.readSectors(0, 1));
    editor.closeDisk();
}

} // namespace
