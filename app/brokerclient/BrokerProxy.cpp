// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/brokerclient/BrokerProxy.h"

#include "broker/BulkXml.h"

#include <optional>

// Carries each disk operation to the broker as one XML-RPC request over client_ and turns the
// answer back into the disk's own types. Small requests use call(), which returns a parsed value;
// sector data use post(), which returns the answer's text for BulkXml or resultOf to read.
BrokerProxy::BrokerProxy(const std::string& key, std::uint16_t port)
    : client_(key, port), port_(port) {}

std::string BrokerProxy::getCurrentTime(BrokerClient::Limit limit) {
    return xmlrpc_c::value_datetime(client_.call("currentTime.getCurrentTime", {}, limit))
        .iso8601Value();
}

// The sector data travel through BulkXml: the general XML-RPC parser is far slower on long
// base64 texts. Answers of any other shape (faults) go through the general parser.
Bytes BrokerProxy::readData(std::uint64_t firstSector, std::uint64_t count) {
    const std::string& response =
        client_.post("readData", BulkXml::readDataCall(firstSector, count));
    // Empty when the answer is not a plain base64 result. resultOf then parses it in full, and a
    // fault leaves this method as an exception.
    std::optional<Bytes> answer = BulkXml::base64Result(response);
    if (!answer) {
        const std::vector<unsigned char> general =
            xmlrpc_c::value_bytestring(BrokerClient::resultOf(response)).vectorUcharValue();
        answer = Bytes(general.begin(), general.end());
    }
    // A short or long answer is refused whole, so a caller that asks for 3 sectors gets exactly 3
    // * SECTOR_SIZE bytes or an exception.
    if (answer->size() != count * SECTOR_SIZE)
        throw BrokerFault(0, "The disk broker answered " + std::to_string(answer->size()) +
                                 " bytes for " + std::to_string(count) + " sectors");
    // *answer is not a plain local variable: without the move the return would copy the whole
    // buffer.
    return std::move(*answer);
}

void BrokerProxy::writeData(std::uint64_t firstSector, ByteView data) {
    // The result is dropped, but resultOf must still run: post() returns only text, and a fault in
    // it would pass unnoticed.
    BrokerClient::resultOf(client_.post("writeData", BulkXml::writeDataCall(firstSector, data)));
}

void BrokerProxy::setSafeToWrite(bool safe) {
    xmlrpc_c::paramList params;
    params.add(xmlrpc_c::value_boolean(safe));
    client_.call("setSafeToWrite", params);
}

void BrokerProxy::flush() {
    client_.call("flush", {}, BrokerClient::FLUSH_LIMIT);
}

void BrokerProxy::closeDisk() {
    client_.call("closeDisk", {}, BrokerClient::FLUSH_LIMIT); // flushes first
}

std::uint64_t BrokerProxy::getSize() {
    // The size travels as text because an XML-RPC int holds only 32 bits.
    return parseSectorNumber(xmlrpc_c::value_string(client_.call("getSize")).cvalue());
}

std::string BrokerProxy::toString() const {
    return "BrokerProxy('" + std::string(BROKER_HOST) + ":" + std::to_string(port_) + "')";
}
