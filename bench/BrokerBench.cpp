// The disk broker against direct disk access, side by side on one card image: the editor's
// client (BrokerProxy) writing 64 MiB in 64-sector calls and reading it back in 4096-sector
// calls through a running Sectorgate on the loopback interface, and the same transfers made by
// PhysicalDisk on the image itself. Prints MB/s of each (median of the runs) and the ratio.
// Usage: broker-bench SECTORGATE WORK-DIR [RUNS]
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/LooperFormatConstants.h"
#include "DiskIO/protocol/BrokerKey.h"
#include "DiskIO/system/ChildProcess.h"
#include "DiskIO/system/LargeBuffers.h"
#include "app/brokerclient/BrokerProxy.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>
#include <vector>

namespace {

constexpr std::uint64_t TOTAL_BYTES = 64ull << 20;
constexpr std::uint64_t WRITE_SECTORS = 64;
constexpr std::uint64_t READ_SECTORS = 4096;
constexpr std::uint64_t FIRST_SECTOR = PARTITION_START + 2048;

using Clock = std::chrono::steady_clock;

double megabytesPerSecond(Clock::duration taken) {
    return static_cast<double>(TOTAL_BYTES) / 1e6 / std::chrono::duration<double>(taken).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every run writes new bytes, so that no layer can skip the work.
Bytes pattern(std::uint64_t run) {
    Bytes data(WRITE_SECTORS * SECTOR_SIZE);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + run);
    return data;
}

double timeWrites(DiskObject& disk, std::uint64_t run) {
    const Bytes data = pattern(run);
    const auto start = Clock::now();
    for (std::uint64_t done = 0; done < TOTAL_BYTES; done += data.size())
        disk.writeData(FIRST_SECTOR + done / SECTOR_SIZE, data);
    disk.flush();
    return megabytesPerSecond(Clock::now() - start);
}

double timeReads(DiskObject& disk, std::uint64_t run) {
    const Bytes expected = pattern(run);
    const auto start = Clock::now();
    std::uint64_t checked = 0;
    for (std::uint64_t done = 0; done < TOTAL_BYTES; done += READ_SECTORS * SECTOR_SIZE) {
        const Bytes data = disk.readData(FIRST_SECTOR + done / SECTOR_SIZE, READ_SECTORS);
        checked += std::equal(expected.begin(), expected.end(), data.begin()) ? 1 : 0;
    }
    const double rate = megabytesPerSecond(Clock::now() - start);
    if (checked != TOTAL_BYTES / (READ_SECTORS * SECTOR_SIZE))
        throw std::runtime_error("the bytes read back differ from those written");
    return rate;
}

struct Figures {
    double writes, reads;
};

Figures measure(DiskObject& disk, int runs) {
    std::vector<double> writes, reads;
    for (int run = 0; run < runs; ++run) {
        writes.push_back(timeWrites(disk, static_cast<std::uint64_t>(run)));
        reads.push_back(timeReads(disk, static_cast<std::uint64_t>(run)));
    }
    return {median(writes), median(reads)};
}

void line(const char* what, double broker, double direct) {
    std::printf("%-28s broker %8.1f MB/s   PhysicalDisk %8.1f MB/s   ratio %.2f\n", what, broker,
                direct, broker / direct);
}

} // namespace

int main(int argc, char** argv) {
    keepLargeBuffersForReuse(); // as the editor does
    if (argc < 3) {
        std::cerr << "Usage: broker-bench SECTORGATE WORK-DIR [RUNS]\n";
        return 2;
    }
    const std::string sectorgate = std::filesystem::absolute(argv[1]).string();
    const std::filesystem::path work = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    std::filesystem::create_directories(work);
    const std::string image = (work / "broker-card.img").string();
    const std::string keyFile = (work / "broker.key").string();
    std::filesystem::remove(image);
    { std::ofstream(image, std::ios::binary); }
    std::filesystem::resize_file(image, (PARTITION_START * SECTOR_SIZE) + 2 * TOTAL_BYTES);
    {
        auto disk = PhysicalDisk::openImage(image);
        disk->setSafeToWrite(true);
        disk->writeData(PARTITION_START, DiskSectorLayout::convertSuperBlockToData(
                                             DiskSectorLayout::makeValidSuperBlock(114)));
    }

    const std::string key = brokerKeyForEditor(keyFile);
    ::setenv("CUEBENCH_CARD_IMAGES", image.c_str(), 1);
    startProgram(sectorgate, {keyFile});
    BrokerProxy broker(key);
    for (int attempt = 0;; ++attempt) {
        try {
            broker.getCurrentTime();
            break;
        } catch (const DiskIOError&) {
            if (attempt > 50)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    broker.setSafeToWrite(true);

    std::printf("64 MiB per run, median of %d runs, one broker on %s\n", runs, image.c_str());
    const Figures throughBroker = measure(broker, runs);
    broker.closeDisk();
    auto direct = PhysicalDisk::openImage(image);
    direct->setSafeToWrite(true);
    const Figures onImage = measure(*direct, runs);
    line("writes of 64 sectors", throughBroker.writes, onImage.writes);
    line("reads of 4096 sectors", throughBroker.reads, onImage.reads);
    std::filesystem::remove(image);
    return 0;
}
