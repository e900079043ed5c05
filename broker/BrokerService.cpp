// SPDX-License-Identifier: GPL-3.0-or-later
#include "broker/BrokerService.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "broker/BrokerSystem.h"
#include "broker/BulkXml.h"
#include "broker/XmlGuard.h"

#include <algorithm>
#include <charconv>
#include <cxxabi.h>
#include <typeinfo>
#include <xmlrpc-c/xml.hpp>

namespace {

// One request reads at most 8 MiB, multicalls included: a bigger answer would pass the
// client's size limit, and the answer is held in memory whole.
constexpr std::uint64_t MAX_SECTORS_PER_REQUEST = 16384;
// Calls in one multicall: their answers are held in memory whole too.
constexpr std::size_t MAX_CALLS_PER_MULTICALL = 256;
// Sectors all the reads of one multicall may read: its answer goes through the general XML-RPC
// values and generator, which hold several copies of the data at once and take far longer than
// a single read's answer, so it is held to the memory and time of a single large read.
constexpr std::uint64_t MAX_SECTORS_PER_MULTICALL = 2048;
// Byte offsets of sectors below this fit in 64 bits with room to spare.
constexpr std::uint64_t SECTOR_LIMIT = std::uint64_t{1} << 54;

// An error whose kind is named here rather than by its class.
class FaultKind : public std::runtime_error {
  public:
    // The kind becomes the part of the fault string before the colon, by way of kindOf:
    // FaultKind("ValueError", "x") reaches the client as "ValueError:x".
    FaultKind(std::string kind, const std::string& message)
        : std::runtime_error(message), kind(std::move(kind)) {}
    std::string kind;
};

// A FaultKind answers with its own word; another exception answers with the name of its dynamic
// class, including any namespace. Renaming an exception class therefore changes the fault text
// that clients receive.
std::string kindOf(const std::exception& e) {
    if (const auto* own = dynamic_cast<const FaultKind*>(&e))
        return own->kind;
    int status = 0;
    // The demangled name is a malloc'ed buffer owned by the caller, so it is copied into `kind`
    // and then freed. When demangling fails the raw type name is used, and free accepts the null
    // pointer.
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    std::string kind = status == 0 && name ? name : typeid(e).name();
    std::free(name);
    return kind;
}

// Faults made here carry code 1, the mark by which guarded() recognises an error already in
// "Kind:message" form and lets it pass unchanged.
[[noreturn]] void raise(const std::string& kind, const std::string& message) {
    throw xmlrpc_c::fault(kind + ":" + message, xmlrpc_c::fault::code_t(1));
}

// A whole number sent as an int or as its decimal text.
std::uint64_t numberParameter(const xmlrpc_c::paramList& params, unsigned index) {
    // The index counts from 0 but the message counts from 1, so index 0 is reported as "parameter
    // 1".
    if (index >= params.size())
        throw FaultKind("TypeError", "parameter " + std::to_string(index + 1) + " is missing");
    const xmlrpc_c::value value = params[index];
    std::int64_t number = -1;
    switch (value.type()) {
    case xmlrpc_c::value::TYPE_INT:
        number = xmlrpc_c::value_int(value).cvalue();
        break;
    case xmlrpc_c::value::TYPE_STRING:
        // Text returns at once and skips the sign check below, which concerns ints alone. XML-RPC
        // ints end at 2147483647, so a larger number has to come this way.
        return parseSectorNumber(xmlrpc_c::value_string(value).cvalue());
    default:
        throw FaultKind("TypeError", "parameter " + std::to_string(index + 1) +
                                         " must be an int or a decimal string");
    }
    if (number < 0)
        throw FaultKind("ValueError",
                        "parameter " + std::to_string(index + 1) + " must not be negative");
    return static_cast<std::uint64_t>(number);
}

std::uint64_t withinAnyDisk(std::uint64_t sector) {
    if (sector >= SECTOR_LIMIT)
        throw FaultKind("ValueError", "sector " + std::to_string(sector) + " is beyond any disk");
    return sector;
}

std::uint64_t sectorParameter(const xmlrpc_c::paramList& params, unsigned index) {
    return withinAnyDisk(numberParameter(params, index));
}

xmlrpc_c::value currentTime() {
    const struct tm now = BrokerSystem::localTimeNow();
    xmlrpc_datetime fields{};
    // struct tm counts years from 1900 and months from 0, while the XML-RPC date wants calendar
    // numbers: 124 and 0 become 2024 and 1.
    fields.Y = static_cast<unsigned>(now.tm_year + 1900);
    fields.M = static_cast<unsigned>(now.tm_mon + 1);
    fields.D = static_cast<unsigned>(now.tm_mday);
    fields.h = static_cast<unsigned>(now.tm_hour);
    fields.m = static_cast<unsigned>(now.tm_min);
    fields.s = static_cast<unsigned>(now.tm_sec);
    fields.u = 0; // whole seconds: some peers refuse fractions
    return xmlrpc_c::value_datetime(fields);
}

} // namespace

// The service takes ownership of the disk but only refers to `control`, which must outlive it.
ExampleService::ExampleService(std::unique_ptr<PhysicalDisk> disk, BrokerControl& control)
    : disk_(std::move(disk)), control_(control) {}

// Access to an open disk for the operations that cannot do without one. Once closeDisk has emptied
// disk_, they throw here, and BrokerMethods turns that into a fault instead of following a null
// pointer.
PhysicalDisk& ExampleService::disk() {
    if (!disk_)
        throw DiskIOError("The disk is closed");
    return *disk_;
}

void ExampleService::newRequest() {
    sectorsRead_ = 0;
    readLimit_ = MAX_SECTORS_PER_REQUEST;
}

void ExampleService::limitReads(std::uint64_t sectors) {
    readLimit_ = std::min(readLimit_, sectors);
}

Bytes ExampleService::readData(std::uint64_t firstSector, std::uint64_t count) {
    if (count > readLimit_ - sectorsRead_)
        throw FaultKind("ValueError", "at most " + std::to_string(readLimit_) +
                                          " sectors can be read in one request");
    sectorsRead_ += count;
    return disk().readData(firstSector, count);
}

// Checking the first sector is enough to protect what lies below the partition, since a write runs
// upwards from there. The check precedes the test for empty data, so an empty write below the
// partition is refused as well, while one above it succeeds even with the disk closed.
void ExampleService::writeData(std::uint64_t firstSector, ByteView data) {
    if (firstSector < PARTITION_START)
        throw WriteRefused("Refusing to write to sector " + std::to_string(firstSector) +
                           ": the broker writes only from the looper partition on (sector " +
                           std::to_string(PARTITION_START) + ")");
    if (data.empty())
        return; // nothing to write (and no buffer to hand to the disk)
    disk().writeData(firstSector, data);
}

void ExampleService::setSafeToWrite(bool safe) {
    disk().setSafeToWrite(safe);
}

// A closed disk has nothing left to flush, so this succeeds quietly where the other operations
// throw.
void ExampleService::flush() {
    if (disk_)
        disk_->flush();
}

void ExampleService::closeDisk() {
    // Stopping comes first, so serving ends even when closing the disk throws or the disk is
    // already closed.
    control_.stop();
    if (!disk_)
        return;
    // Ownership leaves the member before the close is attempted. If closeDisk throws, disk_ is
    // already null and the local pointer still destroys the object; a second call finds nothing to
    // do.
    std::unique_ptr<PhysicalDisk> closing = std::move(disk_);
    closing->closeDisk();
}

std::uint64_t ExampleService::getSize() {
    return disk().getSize();
}

// The table's functions hold references to `service` and `control`, so both must outlive this
// object. "system.multicall" is absent from the table because call() handles it before the lookup.
BrokerMethods::BrokerMethods(ExampleService& service, BrokerControl& control) : service_(service) {
    using Params = const xmlrpc_c::paramList&;
    const xmlrpc_c::value_boolean yes(true);
    table_["currentTime.getCurrentTime"] = [](Params) { return currentTime(); };
    table_["setSafeToWrite"] = [&service, yes](Params params) -> xmlrpc_c::value {
        // verifyEnd faults when the number of parameters differs from the one given. That library
        // fault reaches the client as a TypeError through guarded().
        params.verifyEnd(1);
        service.setSafeToWrite(params.getBoolean(0));
        return yes;
    };
    // Reached from a multicall; answer() serves a plain readData itself, without building this
    // library value and its extra copy of the data.
    table_["readData"] = [&service](Params params) -> xmlrpc_c::value {
        params.verifyEnd(2);
        const Bytes data = service.readData(sectorParameter(params, 0), numberParameter(params, 1));
        return xmlrpc_c::value_bytestring(std::vector<unsigned char>(data.begin(), data.end()));
    };
    // Serves writes inside a multicall and those whose document parseWriteDataCall did not
    // recognise.
    table_["writeData"] = [&service, yes](Params params) -> xmlrpc_c::value {
        params.verifyEnd(2);
        const std::uint64_t first = sectorParameter(params, 0);
        const std::vector<unsigned char> data = params.getBytestring(1);
        service.writeData(first, ByteView(data.data(), data.size()));
        return yes;
    };
    table_["flush"] = [&service, yes](Params) -> xmlrpc_c::value {
        service.flush();
        return yes;
    };
    table_["closeDisk"] = [&service, yes](Params) -> xmlrpc_c::value {
        service.closeDisk();
        return yes;
    };
    table_["getSize"] = [&service](Params) -> xmlrpc_c::value {
        // Sent as decimal text, because the value can exceed a 32-bit XML-RPC int.
        return xmlrpc_c::value_string(std::to_string(service.getSize()));
    };
    // Sets the quit flag and leaves the disk alone, unlike closeDisk.
    table_["kill"] = [&control](Params) -> xmlrpc_c::value {
        control.stop();
        return xmlrpc_c::value_string("killing thread");
    };
}

xmlrpc_c::value BrokerMethods::call(const std::string& name, const xmlrpc_c::paramList& params) {
    if (name == "system.multicall")
        return multicall(params);
    const auto method = table_.find(name);
    if (method == table_.end())
        raise("Exception", "method \"" + name + "\" is not supported");
    return guarded([&] { return method->second(params); });
}

// Work may return any type, and that type is passed on. The fault handler has to stand before the
// std::exception one: a library fault is a std::exception too and would otherwise be renamed after
// its C++ class.
template <typename Work> auto BrokerMethods::guarded(Work work) -> decltype(work()) {
    try {
        return work();
    } catch (const xmlrpc_c::fault& fault) {
        // The library's own faults (a parameter of the wrong type or count) are code 1 too.
        if (fault.getCode() == 1)
            throw;
        raise("TypeError", fault.getDescription());
    } catch (const std::exception& e) {
        raise(kindOf(e), e.what());
    }
}

// The standard multicall: one entry per call, its result in a one-element array or its fault
// as a struct; a multicall inside a multicall is a fault of its own.
xmlrpc_c::value BrokerMethods::multicall(const xmlrpc_c::paramList& params) {
    const std::vector<xmlrpc_c::value> calls = guarded([&] {
        params.verifyEnd(1);
        return params.getArray(0);
    });
    if (calls.size() > MAX_CALLS_PER_MULTICALL)
        raise("ValueError",
              "a multicall holds at most " + std::to_string(MAX_CALLS_PER_MULTICALL) + " calls");
    service_.limitReads(MAX_SECTORS_PER_MULTICALL);
    std::vector<xmlrpc_c::value> results;
    for (const xmlrpc_c::value& entry : calls) {
        try {
            if (entry.type() != xmlrpc_c::value::TYPE_STRUCT)
                raise("TypeError", "each call of a multicall is a struct");
            const auto fields = xmlrpc_c::value_struct(entry).cvalue();
            const auto name = fields.find("methodName");
            const auto callParams = fields.find("params");
            if (name == fields.end() || callParams == fields.end() ||
                name->second.type() != xmlrpc_c::value::TYPE_STRING ||
                callParams->second.type() != xmlrpc_c::value::TYPE_ARRAY)
                raise("TypeError", "a call needs a methodName string and a params array");
            const std::string method = xmlrpc_c::value_string(name->second).cvalue();
            if (method == "system.multicall")
                raise("Exception", "a multicall cannot hold a multicall");
            xmlrpc_c::paramList inner;
            for (const xmlrpc_c::value& parameter :
                 xmlrpc_c::value_array(callParams->second).cvalue())
                inner.add(parameter);
            results.push_back(
                xmlrpc_c::value_array(std::vector<xmlrpc_c::value>{call(method, inner)}));
        } catch (const xmlrpc_c::fault& fault) {
            results.push_back(xmlrpc_c::value_struct(std::map<std::string, xmlrpc_c::value>{
                {"faultCode", xmlrpc_c::value_int(fault.getCode())},
                {"faultString", xmlrpc_c::value_string(fault.getDescription())}}));
        }
    }
    return xmlrpc_c::value_array(results);
}

// The sector data of writeData and readData bypass the general XML-RPC parser and generator
// (BulkXml): they cost more than the transfer on long base64 texts, and more than the rest of
// a 1-sector call.
std::string BrokerMethods::answer(const std::string& callDocument) {
    xmlrpc_c::rpcOutcome outcome;
    service_.newRequest();
    try {
        if (const auto refused = XmlGuard::refusal(callDocument))
            raise("ParseError", *refused);
        if (auto read = BulkXml::parseReadDataCall(callDocument)) {
            return BulkXml::base64Response(guarded([&] {
                return service_.readData(withinAnyDisk(parseSectorNumber(read->firstSector)),
                                         parseSectorNumber(read->count));
            }));
        }
        if (auto write = BulkXml::parseWriteDataCall(callDocument)) {
            guarded(
                [&] { service_.writeData(parseSectorNumber(write->firstSector), write->data); });
            outcome = xmlrpc_c::rpcOutcome(xmlrpc_c::value_boolean(true));
            std::string document;
            xmlrpc_c::xml::generateResponse(outcome, &document);
            return document;
        }
        std::string name;
        xmlrpc_c::paramList params;
        try {
            xmlrpc_c::xml::parseCall(callDocument, &name, &params);
        } catch (const std::exception& e) {
            raise("ParseError", e.what());
        }
        if (name == "readData") {
            return BulkXml::base64Response(guarded([&] {
                params.verifyEnd(2);
                return service_.readData(sectorParameter(params, 0), numberParameter(params, 1));
            }));
        }
        outcome = xmlrpc_c::rpcOutcome(call(name, params));
    } catch (const xmlrpc_c::fault& fault) {
        outcome = xmlrpc_c::rpcOutcome(fault);
    }
    std::string document;
    xmlrpc_c::xml::generateResponse(outcome, &document);
    return document;
}
