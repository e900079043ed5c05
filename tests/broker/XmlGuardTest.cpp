// SPDX-License-Identifier: GPL-3.0-or-later
// What the XML-RPC library is never handed: 64-bit integers (its value parser crashes on a
// malformed one), document type declarations (entities that expand without bound) and texts
// whose markup could hide in another encoding. The client's side is shown against a fake broker.
#include "broker/XmlGuard.h"

#include "app/brokerclient/BrokerProxy.h"
#include "broker/BrokerClient.h"
#include "tests/broker/FakeBroker.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

struct Document {
    const char* name;
    std::string text;
};

std::string response(const std::string& value) {
    return "<?xml version=\"1.0\"?><methodResponse><params><param><value>" + value +
           "</value></param></params></methodResponse>";
}

const std::string NESTED_ENTITIES =
    "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
    "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>"
    "<methodResponse><params><param><value><string>&c;</string></value></param></params>"
    "</methodResponse>";

// Answers that crashed the editor or made it expand entities.
const Document HOSTILE_ANSWERS[] = {
    {"i8 not a number", response("<i8>x</i8>")},
    {"i8 beyond 64 bits", response("<i8>9223372036854775808</i8>")},
    {"i8 in an array", response("<array><data><value><i8>-</i8></value></data></array>")},
    {"i8 with a namespace",
     "<?xml version=\"1.0\"?><methodResponse "
     "xmlns:ex=\"http://ws.apache.org/xmlrpc/namespaces/extensions\"><params><param><value>"
     "<ex:i8>x</ex:i8></value></param></params></methodResponse>"},
    {"empty i8", response("<i8/>")},
    {"nested entities", NESTED_ENTITIES},
    {"UTF-16", std::string("\xff\xfe<\0?\0x\0m\0l\0", 12)},
};

// The call failed because the answer was refused, not because the fake was not believed.
std::string refusal(const std::function<void()>& call) {
    try {
        call();
    } catch (const BrokerNotProven& e) {
        return std::string("not proven: ") + e.what();
    } catch (const BrokerUnreachable& e) {
        return e.what();
    }
    return "answered";
}

TEST(XmlGuard, RefusesHostileAnswersWithoutCrashing) {
    for (const Document& d : HOSTILE_ANSWERS) {
        // Only a holder of the key gets an answer read at all: this one proves it.
        const std::string key(64, 'a');
        FakeBroker fake(0, [&](const std::string& request) {
            return FakeBroker::provenResponse(key, request, d.text);
        });
        BrokerClient client(key, fake.port());
        const testing::Matcher<std::string> refused = testing::HasSubstr("is not XML-RPC");
        EXPECT_THAT(refusal([&] { client.call("getSize"); }), refused) << d.name;
        BrokerProxy proxy(key, fake.port());
        EXPECT_THAT(refusal([&] { proxy.readData(131072, 1); }), refused) << d.name;
        EXPECT_THAT(refusal([&] { proxy.getSize(); }), refused) << d.name;
    }
}

TEST(XmlGuard, LetsOrdinaryXmlRpcThrough) {
    for (const char* text :
         {"<value><int>5</int></value>", "<value><i4>5</i4></value>",
          "<value><string>i8 &lt;i8&gt;</string></value>", "<value><i80>1</i80></value>",
          "<!-- a comment --><value><ex:nil/></value>", "<value><string>DOCTYPE</string></value>"})
        EXPECT_EQ(XmlGuard::refusal(text), std::nullopt) << text;
    for (const Document& d : HOSTILE_ANSWERS)
        EXPECT_NE(XmlGuard::refusal(d.text), std::nullopt) << d.name;
}

} // namespace

namespace {

// A program that takes the call and never answers holds the editor no longer than the call's
// time limit.
TEST(BrokerClientLimit, ACallThatGetsNoAnswerFailsAtItsTimeLimit) {
    FakeBroker silent(0, [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return std::string();
    });
    BrokerClient client(std::string(64, 'a'), silent.port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(client.call("getSize", {}, std::chrono::milliseconds(300)), BrokerUnreachable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

} // namespace
