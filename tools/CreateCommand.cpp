// cuebench-card create IMAGE --size BYTES --presets N [--version V]
#include "DiskIO/device/PhysicalDisk.h"
#include "tools/CardTool.h"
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
    std::cout << o.image << ": " << o.presets << " presets of " << card->getSlotSizeInMB(o.presets)
              << " MB" << std::endl;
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
    cmd->add_option("IMAGE", options->image, "the image file to create")->required();
    cmd->add_option("--size", options->size, "size of the card in bytes")->required();
    cmd->add_option("--presets", options->presets, "number of presets")
        ->required()
        ->check(CLI::Range(1, SLOT_TABLE_ENTRIES));
    cmd->add_option("--version", options->version, "firmware version number (default 0)");
    cmd->callback([options] { create(*options); });
}
