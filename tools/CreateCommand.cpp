// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card create IMAGE --size SIZE --presets N [--firmware V]
#include "DiskIO/device/PhysicalDisk.h"
#include "model/OutsideText.h"
#include "tools/ByteSize.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/TerminalProgress.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#endif

namespace {

struct CreateOptions {
    std::string image;
    std::uint64_t size = 0;
    int presets = 0;
    std::uint32_t version = 0;
};

// A new sparse file of the given size; an existing file is never touched.
void createSparseFile(const std::string& path, std::uint64_t size) {
#if defined(_WIN32)
    const int fd = ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
#else
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
    if (fd < 0)
        throw CardToolError("Could not create " + path + ": " + std::strerror(errno));
#if defined(_WIN32)
    const bool sized = ::_chsize_s(fd, static_cast<__int64>(size)) == 0; // off_t has 32 bits
#else
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
#endif
    if (!sized) {
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw CardToolError("Could not size " + path + ": " + std::strerror(error));
    }
    ::close(fd);
}

void formatNewImage(const CreateOptions& o) {
    TerminalProgress progress("Formatting", o.presets);
    auto card = makeNewCard(PhysicalDisk::openImage(o.image), o.presets, o.version,
                            [&progress](int done) { progress.setValue(done); });
    progress.finish();
    std::cout << escapedText(o.image) << ": " << o.presets << " presets of "
              << card->getSlotSizeInMB(o.presets) << " MB" << std::endl;
    card->closeDisk();
}

// Each slot needs its 3 MB of padding and room for six layers of at least 1 MB.
constexpr std::uint64_t MIN_SLOT_MB = PADDING_START_OF_SLOT_IN_MB + 6;

// A size that leaves no room for the presets is refused before any file is made.
void checkRoom(const CreateOptions& o) {
    const std::uint64_t sectors = o.size / SECTOR_SIZE;
    const std::uint64_t firstSlot =
        LooperDisk::roundUpToMBBoundary(PARTITION_START + SECTOR_FIRST_SLOT_OFFSET);
    const std::uint64_t slotMB =
        sectors > firstSlot ? (sectors - firstSlot) / o.presets / SECTORS_PER_MB : 0;
    if (slotMB < MIN_SLOT_MB)
        throw CardToolError(
            "A card of " + std::to_string(o.size) + " bytes leaves " + std::to_string(slotMB) +
            " MB for each of " + std::to_string(o.presets) + " presets; each needs at least " +
            std::to_string(MIN_SLOT_MB) + " MB, so at least " +
            std::to_string((firstSlot + o.presets * MIN_SLOT_MB * SECTORS_PER_MB) * SECTOR_SIZE) +
            " bytes are needed");
}

void create(const CreateOptions& o) {
    checkRoom(o);
    createSparseFile(o.image, o.size);
    try {
        formatNewImage(o);
    } catch (...) {
        ::unlink(o.image.c_str()); // only ever our own, new file
        throw;
    }
}

} // namespace

void addCreateCommand(CLI::App& app) {
    auto options = std::make_shared<CreateOptions>();
    CLI::App* cmd = app.add_subcommand("create", "Make a new, formatted card image (sparse).");
    cmd->add_option("IMAGE", options->image, "the image file to create (never an existing one)")
        ->required();
    cmd->add_option("--size", options->size, std::string("size of the card: ") + BYTE_SIZE_TEXT)
        ->required()
        ->transform(byteSizeOption());
    cmd->add_option("--presets", options->presets,
                    "number of presets, 1 to " + std::to_string(SLOT_TABLE_LISTED) +
                        " (the most the slot table lists)")
        ->required()
        ->check(CLI::Range(1, SLOT_TABLE_LISTED));
    cmd->add_option("--firmware", options->version, "firmware version number (default 0)");
    // The name this option had before, still taken; the tool's own --version is another thing.
    cmd->add_option("--version", options->version)->group("");
    setExamples(cmd, {{"cuebench-card create card.img --size 4G --presets 16",
                       "a 4 GiB card image with 16 presets of 251 MB"},
                      {"cuebench-card create big.img --size 32GiB --presets 62 --firmware 114",
                       "the most presets a card holds, as firmware 114 formats them"}});
    cmd->callback([options] { create(*options); });
}
