// cuebench-card create IMAGE --size BYTES --presets N [--version V]
#include "CardTool.h"
#include "PhysicalDisk.h"
#include "TerminalProgress.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace {

struct CreateOptions {
    std::string image;
    std::uint64_t size = 0;
    int presets = 0;
    std::uint32_t version = 0;
};

// A new sparse file of the given size; an existing file is never touched.
void createSparseFile(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        throw CardToolError("Could not create " + path + ": " + std::strerror(errno));
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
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

void create(const CreateOptions& o) {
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
