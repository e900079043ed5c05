// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target: reading a backup file through before a restore: the zstd and tar layers, the
// manifest, the checks of every member against it and the card geometry, and the plan the
// placement is compared with. The input is the backup file itself.
#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"
#include "backup/CardBackup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = [] {
        Diagnostics::setStream(nullptr);
        static std::string name = "/tmp/backup-fuzz-" + std::to_string(::getpid()) + ".tar.zst";
        // The run's one input file goes when the run ends.
        std::atexit([] { std::remove(name.c_str()); });
        return name;
    }();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    Progress quiet;
    try {
        checkBackup(path, quiet, 128ull << 20);
    } catch (const BackupError&) {
    } catch (const LooperException&) {
    } catch (const DiskIOError&) {
    }
    return 0;
}
