// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DiskIO/format/DiskObject.h"
#include "broker/BrokerClient.h"

#include <string>

// The disk the broker serves, as a disk object: each operation is one call of the broker's
// method of the same name. A call that cannot reach the broker, or that it answers with a
// fault, raises a DiskIOError (BrokerUnreachable or BrokerFault) for the caller, as a local
// disk's failure would. The broker's disk keeps its own write flag; SafeToWrite() here always
// reads true.
class BrokerProxy : public DiskObject {
  public:
    explicit BrokerProxy(const std::string& key, std::uint16_t port = BROKER_PORT);

    // The broker's local date and time (currentTime.getCurrentTime), as ISO 8601 text: the
    // editor asks it to learn that the broker answers.
    std::string getCurrentTime(BrokerClient::Limit limit = BrokerClient::CALL_LIMIT);

    Bytes readData(std::uint64_t firstSector, std::uint64_t count) override;
    // The first sector travels as decimal text: it may not fit XML-RPC's 32-bit int.
    void writeData(std::uint64_t firstSector, ByteView data) override;
    void setSafeToWrite(bool safe) override;
    bool SafeToWrite() const override { return true; }
    void flush() override;
    void closeDisk() override;
    std::uint64_t getSize() override;

    std::string toString() const override;
    std::string kind() const override { return "BrokerProxy"; }

  private:
    BrokerClient client_;
    std::uint16_t port_;
};
