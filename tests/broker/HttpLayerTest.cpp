// SPDX-License-Identifier: GPL-3.0-or-later
// Sectorgate's HTTP layer attacked without the key (slow clients, leaking requests, malformed
// requests) and with it (requests whose answers would be unbounded), on a real broker.
#include "DiskIO/format/LooperFormatConstants.h"
#include "app/brokerclient/BrokerProxy.h"
#include "broker/BrokerClient.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/broker/BrokerProcess.h"

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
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

int connectToBroker() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(BROKER_PORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// Clients that send a request head one byte at a time and never finish it.
class Tricklers {
  public:
    void open(int count) {
        for (int i = 0; i < count; ++i)
            sockets_.push_back(connectToBroker());
    }
    void start() {
        thread_ = std::thread([this] {
            const std::string head =
                "POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(4096, 'a');
            for (std::size_t at = 0; !stop_; at = (at + 1) % head.size()) {
                for (int fd : sockets_)
                    ::send(fd, head.data() + at, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    // How many were closed by the broker.
    int cut() const {
        int closed = 0;
        for (int fd : sockets_) {
            char byte;
            closed += ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0 ? 1 : 0;
        }
        return closed;
    }
    ~Tricklers() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : sockets_)
            ::close(fd);
    }

  private:
    std::vector<int> sockets_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

std::size_t residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stoul(line.substr(6));
    return 0;
}

int logLines(const std::string& log, const std::string& part) {
    int count = 0;
    for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1))
        ++count;
    return count;
}

TEST(SectorgateHttp, SlowClientsOnEveryOtherConnectionHoldNoCall) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    Tricklers before, after;
    before.open(CONNECTION_LIMIT / 2);
    before.start();
    std::this_thread::sleep_for(300ms);
    BrokerProxy editor(process.key());
    editor.getCurrentTime(); // the editor's connection, kept
    after.open(CONNECTION_LIMIT - 1 - CONNECTION_LIMIT / 2);
    after.start();
    std::this_thread::sleep_for(500ms);
    for (int call = 0; call < 10; ++call) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(editor.readData(PARTITION_START, 8).size(), 8 * SECTOR_SIZE);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << call;
        std::this_thread::sleep_for(100ms);
    }
    // However long they trickle, they are cut at the deadline, each with a log line.
    EXPECT_TRUE(eventually([&] { return before.cut() + after.cut() == CONNECTION_LIMIT - 1; }, 8s));
    // The log lines reach this end of the broker's standard error after the cuts themselves.
    EXPECT_TRUE(eventually(
        [&] { return logLines(process.errors(), "\" 408\n") >= CONNECTION_LIMIT - 1; }, 5s))
        << process.errors();
    EXPECT_EQ(editor.readData(PARTITION_START, 1), card.readSectors(0, 1));
    editor.closeDisk();
}

TEST(SectorgateHttp, RefusedRequestsLeakNothing) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    const auto flood = [] {
        const int fd = connectToBroker();
        const std::string query = "POST /RPC2?" + std::string(3000, 'q') +
                                  " HTTP/1.1\r\nHost: x\r\nBad header field\r\n"
                                  "Content-Length: 0\r\n\r\n";
        std::string requests;
        for (int i = 0; i < 50; ++i)
            requests += query;
        ::send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char buffer[65536];
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
    };
    for (int round = 0; round < 20; ++round)
        flood(); // warms up the allocator
    const std::size_t start = residentKilobytes(process.pid());
    for (int round = 0; round < 200; ++round)
        flood();
    EXPECT_LT(residentKilobytes(process.pid()), start + 2048) << "kB before: " << start;
    EXPECT_EQ(BrokerProxy(process.key()).readData(PARTITION_START, 1), card.readSectors(0, 1));
    BrokerProxy(process.key()).closeDisk();
}

TEST(SectorgateHttp, EveryRefusalReachesTheClientAndTheLog) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    // The probe's open and call are logged once answered, which can be after the probe's end.
    ASSERT_TRUE(eventually([&] { return logLines(process.errors(), "\" 200\n") >= 2; }, 2s));
    const std::string body(1 << 20, 'x');
    const struct {
        const char* name;
        std::string request;
        int status;
        const char* logged;
    } cases[] = {
        {"no key, a body of 1 MiB",
         "POST /RPC2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
             std::to_string(body.size()) + "\r\n\r\n" + body,
         401, "\"POST /RPC2 HTTP/1.1\" 401"},
        {"Basic credentials",
         "POST /RPC2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Basic "
         "Y3VlYmVuY2g6eA==\r\nContent-Length: 2\r\n\r\nab",
         401, "\"POST /RPC2 HTTP/1.1\" 401"},
        {"GET", "GET /RPC2 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 401,
         "\"GET /RPC2 HTTP/1.1\" 401"},
        {"another path", "POST /other?x HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 404,
         "\"POST /other?x HTTP/1.1\" 404"},
        {"not HTTP (closed at once)", "GARBAGE\r\n\r\n", 0, "\"-\" 400\n"},
    };
    for (const auto& c : cases) {
        const std::string before = process.errors();
        EXPECT_EQ(statusOf(exchange(c.request)), c.status) << c.name;
        ASSERT_TRUE(eventually([&] { return process.errors().size() > before.size(); }, 2s))
            << c.name;
        const std::string added = process.errors().substr(before.size());
        EXPECT_EQ(logLines(added, "\n"), 1) << c.name << ": " << added;
        EXPECT_THAT(added, HasSubstr(c.logged)) << c.name;
    }
    // With the key, a body over the limit is refused with 413, seen by the client.
    BrokerClient client(process.key());
    try {
        client.post("writeData", std::string(17 << 20, ' '));
        ADD_FAILURE() << "accepted";
    } catch (const BrokerUnreachable& e) {
        EXPECT_THAT(e.what(), HasSubstr("413"));
    }
    EXPECT_EQ(BrokerProxy(process.key()).readData(PARTITION_START, 1), card.readSectors(0, 1));
    BrokerProxy(process.key()).closeDisk();
}

xmlrpc_c::value readCall(std::uint64_t count) {
    xmlrpc_c::paramList none;
    return xmlrpc_c::value_struct(std::map<std::string, xmlrpc_c::value>{
        {"methodName", xmlrpc_c::value_string("readData")},
        {"params", xmlrpc_c::value_array({xmlrpc_c::value_int(PARTITION_START),
                                          xmlrpc_c::value_int(static_cast<int>(count))})}});
}

xmlrpc_c::value multicall(BrokerClient& client, std::vector<xmlrpc_c::value> calls) {
    xmlrpc_c::paramList params;
    params.add(xmlrpc_c::value_array(calls));
    return client.call("system.multicall", params);
}

TEST(SectorgateHttp, OneRequestsAnswerIsBoundedMulticallsIncluded) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    BrokerClient client(process.key());
    const auto results =
        xmlrpc_c::value_array(multicall(client, std::vector<xmlrpc_c::value>(4, readCall(2048))))
            .vectorValueValue();
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].type(), xmlrpc_c::value::TYPE_ARRAY) << "the first read is answered";
    for (std::size_t i = 1; i < results.size(); ++i) {
        ASSERT_EQ(results[i].type(), xmlrpc_c::value::TYPE_STRUCT) << i;
        const auto fault = xmlrpc_c::value_struct(results[i]).cvalue();
        EXPECT_EQ(xmlrpc_c::value_int(fault.at("faultCode")).cvalue(), 1);
    }
    try {
        multicall(client, std::vector<xmlrpc_c::value>(300, readCall(1)));
        ADD_FAILURE() << "300 calls answered";
    } catch (const BrokerFault& fault) {
        EXPECT_EQ(fault.code, 1);
    }
    BrokerProxy(process.key()).closeDisk();
}

TEST(SectorgateHttp, ParameterErrorsAreFaultsOfCodeOneAndAnEmptyWriteWritesNothing) {
    CardImage card(SMALL_CARD, 2);
    BrokerProcess process(card.path());
    ASSERT_TRUE(process.waitUntilServing());
    BrokerClient client(process.key());
    const struct {
        const char* method;
        std::vector<xmlrpc_c::value> params;
    } cases[] = {
        {"setSafeToWrite", {xmlrpc_c::value_string("yes")}},
        {"setSafeToWrite", {}},
        {"readData", {xmlrpc_c::value_int(PARTITION_START)}},
        {"readData",
         {xmlrpc_c::value_int(PARTITION_START), xmlrpc_c::value_int(1), xmlrpc_c::value_int(1)}},
        {"writeData", {xmlrpc_c::value_string("131072"), xmlrpc_c::value_int(1)}},
        {"system.multicall", {xmlrpc_c::value_int(1)}},
    };
    for (const auto& c : cases) {
        xmlrpc_c::paramList params;
        for (const auto& p : c.params)
            params.add(p);
        try {
            client.call(c.method, params);
            ADD_FAILURE() << c.method << " answered";
        } catch (const BrokerFault& fault) {
            EXPECT_EQ(fault.code, 1) << c.method << ": " << fault.what();
        }
    }
    BrokerProxy(process.key()).setSafeToWrite(true);
    const auto before = card.contentHash();
    const auto emptyWrite = xmlrpc_c::value_struct(std::map<std::string, xmlrpc_c::value>{
        {"methodName", xmlrpc_c::value_string("writeData")},
        {"params",
         xmlrpc_c::value_array({xmlrpc_c::value_string("131072"),
                                xmlrpc_c::value_bytestring(std::vector<unsigned char>{})})}});
    const auto results =
        xmlrpc_c::value_array(multicall(client, std::vector<xmlrpc_c::value>{emptyWrite}))
            .vectorValueValue();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].type(), xmlrpc_c::value::TYPE_ARRAY);
    EXPECT_EQ(card.contentHash(), before);
    BrokerProxy(process.key()).closeDisk();
}

} // namespace
