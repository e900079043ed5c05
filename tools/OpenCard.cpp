#include "CardTool.h"
#include "DiskErrors.h"
#include "LooperFormatConstants.h"
#include "PhysicalDisk.h"

namespace {

// Why a card did not validate, read again only on this path: the one line the user sees.
std::string whyNotValid(LooperDisk& card, const std::string& path) {
    try {
        const NamedItems superBlock = card.getSuperBlock();
        if (superBlock["header"].bytes() != "QRV1")
            return path + " is not a looper card: its superblock begins with " +
                   Value(superBlock["header"].bytes()).toString() + ", not b'QRV1'";
        return path + " has disk format version " +
               std::to_string(superBlock["DiskFormatVersion"].toInt()) + "; only version " +
               std::to_string(DISK_FORMAT_VERSION) + " is understood";
    } catch (const ChecksumException& e) {
        return path + " is not a looper card: " + e.what();
    }
}

} // namespace

std::unique_ptr<LooperDisk> openValidatedCard(const std::string& path, OpenMode mode) {
    try {
        auto card = std::make_unique<LooperDisk>(PhysicalDisk::openImage(path, mode));
        if (!card->isFormatted())
            throw CardToolError(whyNotValid(*card, path));
        return card;
    } catch (const DiskIOError& e) {
        throw CardToolError(e.what());
    }
}
