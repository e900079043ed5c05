// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card create IMAGE --size SIZE --presets N [--firmware V]
#include "DiskIO/device/PhysicalDisk.h"
#include "DiskIO/system/AmountText.h"
#include "model/OutsideText.h"
#include "tools/ByteSize.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/FileArguments.h"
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
    int presets = 0; // presets 1 to N; slot 0 holds the blank canvas
    std::uint32_t version = 0;
    int slotCount() const { return presets + 1; }
};

// The blank canvas takes the first slot, so the slot table's 62 slots give 61 presets.
constexpr int MOST_PRESETS = SLOT_TABLE_LISTED - 1;

// Sector numbers are 32-bit words on the card.
constexpr std::uint64_t LARGEST_CARD = std::uint64_t{0xFFFFFFFF} * SECTOR_SIZE;

// A new sparse file of the given size; an existing file is never touched.
void createSparseFile(const std::string& path, std::uint64_t size) {
#if defined(_WIN32)
    const int fd = ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                           _S_IREAD | _S_IWRITE);
#else
    // O_EXCL makes the call fail when the path already exists. create relies on this when it
    // removes the file after a failure, since only a file made here gets that far.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
#endif
    if (fd < 0)
        throw CardToolError("Could not create " + path + ": " + std::strerror(errno));
#if defined(_WIN32)
    const bool sized = ::_chsize_s(fd, static_cast<__int64>(size)) == 0; // off_t has 32 bits
#else
    // Growing the file this way writes no data, which is what keeps it sparse.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
#endif
    if (!sized) {
        // Saved at once, because close and unlink may change errno before the message is built.
        const int error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        throw CardToolError("Could not size " + path + ": " + std::strerror(error));
    }
    ::close(fd);
}

void formatNewImage(const CreateOptions& o) {
    TerminalProgress progress("Formatting", o.slotCount());
    auto card = makeNewCard(PhysicalDisk::openImage(o.image), o.slotCount(), o.version,
                            [&progress](int done) { progress.setValue(done); });
    progress.finish();
    std::cout << escapedText(o.image) << ": "
              << (o.presets == 1 ? std::string("preset 1")
                                 : "presets 1 to " + std::to_string(o.presets))
              << " of " << card->getSlotSizeInMB(o.slotCount()) << " MB, and the blank canvas ("
              << counted(o.slotCount(), "slot", "slots") << ")" << std::endl;
    card->closeDisk();
}

// Each slot needs its 3 MB of padding and room for six layers of at least 1 MB.
constexpr std::uint64_t MIN_SLOT_MB = PADDING_START_OF_SLOT_IN_MB + 6;

// A size that leaves no room for the presets is refused before any file is made.
void checkRoom(const CreateOptions& o) {
    if (o.size > LARGEST_CARD)
        throw CardToolError(sizeText(o.size) + " is larger than a card can be: at most " +
                            std::to_string(LARGEST_CARD) + " bytes (2 TiB less 512 bytes)");
    const std::uint64_t sectors = o.size / SECTOR_SIZE;
    const std::uint64_t firstSlot =
        LooperDisk::roundUpToMBBoundary(PARTITION_START + SECTOR_FIRST_SLOT_OFFSET);
    const std::uint64_t slotMB =
        sectors > firstSlot ? (sectors - firstSlot) / o.slotCount() / SECTORS_PER_MB : 0;
    if (slotMB < MIN_SLOT_MB)
        throw CardToolError(
            "A card of " + sizeText(o.size) + " leaves " + std::to_string(slotMB) +
            " MB for each of " + counted(o.slotCount(), "slot", "slots") + " (" +
            counted(o.presets, "preset", "presets") +
            " and the blank canvas); each needs at least " + std::to_string(MIN_SLOT_MB) +
            " MB, so at least " +
            sizeText((firstSlot + o.slotCount() * MIN_SLOT_MB * SECTORS_PER_MB) * SECTOR_SIZE) +
            " are needed");
}

void create(const CreateOptions& o) {
    refuseStandardStream(o.image, "the image to create");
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
                    "make presets 1 to N, N from 1 to " + std::to_string(MOST_PRESETS) +
                        "; with the blank canvas (preset 0) that is N + 1 slots, and the slot "
                        "table lists at most " +
                        std::to_string(SLOT_TABLE_LISTED))
        ->required()
        ->check(CLI::Range(1, MOST_PRESETS));
    cmd->add_option("--firmware", options->version, "firmware version number (default 0)");
    // The name this option had before, still taken; the tool's own --version is another thing.
    cmd->add_option("--version", options->version)->group("");
    setExamples(cmd, {{"cuebench-card create card.img --size 4G --presets 16",
                       "a 4 GiB card image with presets 1 to 16 of 237 MB"},
                      {"cuebench-card create big.img --size 32GiB --presets 61 --firmware 114",
                       "the most presets a card holds, as firmware 114 formats them"}});
    cmd->callback([options] { create(*options); });
}
