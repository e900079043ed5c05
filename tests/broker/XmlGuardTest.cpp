// What the XML-RPC library is never handed: 64-bit integers (its value parser crashes on a
// malformed one), document type declarations (entities that expand without bound) and texts
// whose markup could hide in another encoding. The client's side is shown against a fake broker.
#include "broker/XmlGuard.h"

#include "app/brokerclient/BrokerProxy.h"
#include "broker/BrokerClient.h"
#include "tests/broker/FakeBroker.h"

#include <gtest/gtest.h>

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

TEST(XmlGuard, RefusesHostileAnswersWithoutCrashing) {
    for (const Document& d : HOSTILE_ANSWERS) {
        FakeBroker fake(0, [&](const std::string&) { return FakeBroker::response(d.text); });
        BrokerClient client(std::string(64, 'a'), fake.port());
        EXPECT_THROW(client.call("getSize"), BrokerUnreachable) << d.name;
        BrokerProxy proxy(std::string(64, 'a'), fake.port());
        EXPECT_THROW(proxy.readData(131072, 1), BrokerUnreachable) << d.name;
        EXPECT_THROW(proxy.getSize(), BrokerUnreachable) << d.name;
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
