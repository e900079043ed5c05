// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/device/PhysicalDisk.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <xmlrpc-c/base.hpp>

// How serving stops: `quit` ends the serve loop after the request in hand (once its answer is
// sent) and the program after the current pass.
struct BrokerControl {
    bool quit = false;
    void stop() { quit = true; }
};

// The pedal's disk as the broker serves it. Writes below the looper partition are refused
// whatever the write flag says: the editor never writes there, and a process running with
// administrator rights must not overwrite a card's first partition.
class ExampleService {
  public:
    ExampleService(std::unique_ptr<PhysicalDisk> disk, BrokerControl& control);

    // Each request may read at most 16384 sectors, however many calls it holds; a multicall
    // lowers its request's limit.
    void newRequest();
    void limitReads(std::uint64_t sectors);
    Bytes readData(std::uint64_t firstSector, std::uint64_t count);
    void writeData(std::uint64_t firstSector, ByteView data);
    void setSafeToWrite(bool safe);
    void flush();
    // Flushes, closes and forgets the disk, and stops serving.
    void closeDisk();
    std::uint64_t getSize();

  private:
    PhysicalDisk& disk();

    std::unique_ptr<PhysicalDisk> disk_;
    BrokerControl& control_;
    std::uint64_t sectorsRead_ = 0;
    std::uint64_t readLimit_ = 0;
};

// The method table and nothing else: a name outside it (every dotted name but
// "currentTime.getCurrentTime" and "system.multicall" among them) is a fault with code 1, as is
// an error of a method ("Kind:message").
class BrokerMethods {
  public:
    BrokerMethods(ExampleService& service, BrokerControl& control);

    // The XML-RPC answer document to one call document.
    std::string answer(const std::string& callDocument);

  private:
    using Method = std::function<xmlrpc_c::value(const xmlrpc_c::paramList&)>;
    // The method's result; a fault otherwise.
    xmlrpc_c::value call(const std::string& name, const xmlrpc_c::paramList& params);
    xmlrpc_c::value multicall(const xmlrpc_c::paramList& params);
    // Runs a method's work with its errors turned into faults.
    template <typename Work> auto guarded(Work work) -> decltype(work());

    ExampleService& service_;

    std::map<std::string, Method> table_;
};
