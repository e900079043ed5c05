// SPDX-License-Identifier: GPL-3.0-or-later
// The disk broker against direct disk access, in pairs on one card image: the editor's client
// (BrokerProxy) writing 64 MiB in 64-sector calls and reading it back in 4096-sector calls
// through a running Sectorgate on the loopback interface, each followed at once by the same
// transfer made by PhysicalDisk on the image itself; then the fixed cost of a call, as 1-sector
// reads. Prints the minimum, median and maximum of the runs of each side, the median of the
// pairs' ratios, the goal, and the machine's load before and after.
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
#include <string>
#include <thread>
#include <vector>

namespace {

// Must be a multiple of both call sizes, since the loops below have no shorter last transfer: it
// makes 2048 writes of 32 KiB or 32 reads of 2 MiB.
constexpr std::uint64_t TOTAL_BYTES = 64ull << 20;
constexpr std::uint64_t WRITE_SECTORS = 64;
constexpr std::uint64_t READ_SECTORS = 4096;
// Starts past the partition's first sector, so the timed writes leave the super block that main
// puts there intact.
constexpr std::uint64_t FIRST_SECTOR = PARTITION_START + 2048;

using Clock = std::chrono::steady_clock;

// Decimal megabytes: the 67,108,864 bytes moved in 0.5 s give about 134.2 MB/s.
double megabytesPerSecond(Clock::duration taken) {
    return static_cast<double>(TOTAL_BYTES) / 1e6 / std::chrono::duration<double>(taken).count();
}

struct Spread {
    double min, median, max;
};

// Needs at least one value. With an even count the median is the upper of the middle two: of four
// sorted values, the third.
Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// Every run writes new bytes, so that no layer can skip the work.
Bytes pattern(std::uint64_t run) {
    Bytes data(WRITE_SECTORS * SECTOR_SIZE);
    // The cast keeps the low 8 bits, so run 1 starts 1, 8, 15, and the bytes repeat every 256.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + run);
    return data;
}

// The block is built before the clock starts and sent again in every call. The flush falls inside
// the timing, so its cost counts in the rate.
double timeWrites(DiskObject& disk, std::uint64_t run) {
    const Bytes data = pattern(run);
    const auto start = Clock::now();
    for (std::uint64_t done = 0; done < TOTAL_BYTES; done += data.size())
        disk.writeData(FIRST_SECTOR + done / SECTOR_SIZE, data);
    disk.flush();
    return megabytesPerSecond(Clock::now() - start);
}

// Must follow timeWrites with the same run number on the same disk, because the expected bytes are
// made again from that number.
double timeReads(DiskObject& disk, std::uint64_t run) {
    const Bytes expected = pattern(run);
    const auto start = Clock::now();
    std::uint64_t checked = 0;
    for (std::uint64_t done = 0; done < TOTAL_BYTES; done += READ_SECTORS * SECTOR_SIZE) {
        const Bytes data = disk.readData(FIRST_SECTOR + done / SECTOR_SIZE, READ_SECTORS);
        // Each 4096-sector read begins on a pattern boundary, so its first 64 sectors are compared
        // with one block. The comparison is part of the measured time.
        checked += std::equal(expected.begin(), expected.end(), data.begin()) ? 1 : 0;
    }
    const double rate = megabytesPerSecond(Clock::now() - start);
    // All 32 reads must have matched, or the run yields no rate.
    if (checked != TOTAL_BYTES / (READ_SECTORS * SECTOR_SIZE))
        throw std::runtime_error("the bytes read back differ from those written");
    return rate;
}

// Microseconds per call of a 1-sector read.
double timeOneSectorCalls(DiskObject& disk) {
    constexpr int CALLS = 2000;
    const auto start = Clock::now();
    // Cycles through the first 64 sectors of the region that the transfers use.
    for (int i = 0; i < CALLS; ++i)
        disk.readData(FIRST_SECTOR + static_cast<std::uint64_t>(i % 64), 1);
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / CALLS;
}

// One figure measured in pairs: the broker's run, then the direct one.
struct Paired {
    std::vector<double> broker, direct, ratio;
    void add(double throughBroker, double onImage) {
        broker.push_back(throughBroker);
        direct.push_back(onImage);
        ratio.push_back(throughBroker / onImage);
    }
};

void line(const char* what, const char* unit, const Paired& figures, const char* goal) {
    const Spread broker = spread(figures.broker), direct = spread(figures.direct);
    std::printf("%-24s broker %7.1f / %7.1f / %7.1f %s   PhysicalDisk %7.1f / %7.1f / %7.1f   "
                "ratio %.2f   goal %s\n",
                what, broker.min, broker.median, broker.max, unit, direct.min, direct.median,
                direct.max, spread(figures.ratio).median, goal);
}

std::string load() {
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one.empty() ? "unknown" : one + " (1 min), " + five + " (5 min)";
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

    auto direct = PhysicalDisk::openImage(image);
    direct->setSafeToWrite(true);
    std::printf("64 MiB per run, min / median / max of %d paired runs, one broker on %s\n"
                "load before: %s\n",
                runs, image.c_str(), load().c_str());
    Paired writes, reads, calls;
    for (int run = 0; run < runs; ++run) {
        const auto pattern = static_cast<std::uint64_t>(run);
        writes.add(timeWrites(broker, pattern), timeWrites(*direct, pattern));
        reads.add(timeReads(broker, pattern), timeReads(*direct, pattern));
        calls.add(timeOneSectorCalls(broker), timeOneSectorCalls(*direct));
    }
    broker.closeDisk();
    line("writes of 64 sectors", "MB/s", writes, ">= 150 MB/s");
    line("reads of 4096 sectors", "MB/s", reads, ">= 300 MB/s");
    line("1-sector call", "us  ", calls, "<= 100 us");
    std::printf("load after: %s\n", load().c_str());
    std::filesystem::remove(image);
    return 0;
}
