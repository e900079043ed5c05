/*
 * Turns each disk operation into one XML-RPC call through client_ and converts the answer back to
 * plain types. Sector numbers can outgrow XML-RPC's 32-bit int, so they travel as decimal text
 * where needed, and the size comes back as text too. No disk data is cached here, and a read
 * answer of the wrong length becomes a BrokerFault.
 */
#include "BrokerProxy.h"

#include <limits>

namespace {

// XML-RPC ints are 32-bit: a larger number travels as its decimal text.
xmlrpc_c::value wholeNumber(std::uint64_t number) {
    // 2147483647 is the last value sent as an int; 2147483648 goes out as a string.
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return xmlrpc_c::value_int(static_cast<int>(number));
    return xmlrpc_c::value_string(std::to_string(number));
}

} // namespace

BrokerProxy::BrokerProxy(const std::string& key, std::uint16_t port)
    : client_(key, port), port_(port) {}

std::string BrokerProxy::getCurrentTime() {
    return xmlrpc_c::value_datetime(client_.call("currentTime.getCurrentTime")).iso8601Value();
}

Bytes BrokerProxy::readData(std::uint64_t firstSector, std::uint64_t count) {
    xmlrpc_c::paramList params;
    params.add(wholeNumber(firstSector));
    params.add(wholeNumber(count));
    const std::vector<unsigned char> answer =
        xmlrpc_c::value_bytestring(client_.call("readData", params)).vectorUcharValue();
    // Callers get exactly the sectors they asked for or an exception, never a partial buffer.
    if (answer.size() != count * SECTOR_SIZE)
        throw BrokerFault(0, "The disk broker answered " + std::to_string(answer.size()) +
                                 " bytes for " + std::to_string(count) + " sectors");
    return Bytes(answer.begin(), answer.end());
}

void BrokerProxy::writeData(std::uint64_t firstSector, ByteView data) {
    xmlrpc_c::paramList params;
    // Sent as text whatever its size, unlike in readData, where small numbers stay ints.
    params.add(xmlrpc_c::value_string(std::to_string(firstSector)));
    params.add(xmlrpc_c::value_bytestring(std::vector<unsigned char>(data.begin(), data.end())));
    client_.call("writeData", params);
}

void BrokerProxy::setSafeToWrite(bool safe) {
    xmlrpc_c::paramList params;
    params.add(xmlrpc_c::value_boolean(safe));
    client_.call("setSafeToWrite", params);
}

void BrokerProxy::flush() {
    client_.call("flush");
}

void BrokerProxy::closeDisk() {
    client_.call("closeDisk");
}

std::uint64_t BrokerProxy::getSize() {
    return parseSectorNumber(xmlrpc_c::value_string(client_.call("getSize")).cvalue());
}

std::string BrokerProxy::toString() const {
    return "BrokerProxy('" + std::string(BROKER_HOST) + ":" + std::to_string(port_) + "')";
}
