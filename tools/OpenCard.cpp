#include "CardTool.h"
#include "DiskErrors.h"
#include "LooperFormatConstants.h"
#include "PhysicalDisk.h"

std::unique_ptr<LooperDisk> openValidatedCard(const std::string& path) {
    try {
        auto card = std::make_unique<LooperDisk>(PhysicalDisk::openImage(path));
        const NamedItems superBlock = card->getSuperBlock();
        if (superBlock["header"].bytes() != "QRV1")
            throw CardToolError(path + " is not a looper card: its superblock begins with " +
                                Value(superBlock["header"].bytes()).toString() + ", not b'QRV1'");
        const std::int64_t version = superBlock["DiskFormatVersion"].toInt();
        if (version != DISK_FORMAT_VERSION)
            throw CardToolError(path + " has disk format version " + std::to_string(version) +
                                "; only version " + std::to_string(DISK_FORMAT_VERSION) +
                                " is understood");
        if (!card->isFormatted())
            throw CardToolError(path + " is not a valid looper card");
        return card;
    } catch (const ChecksumException& e) {
        throw CardToolError(path + " is not a looper card: " + e.what());
    } catch (const DiskIOError& e) {
        throw CardToolError(e.what());
    }
}
