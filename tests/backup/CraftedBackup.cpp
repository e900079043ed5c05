// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/backup/CraftedBackup.h"

#include "backup/BackupArchive.h"
#include "backup/Sha256.h"

// Takes a backup apart into named pieces held in memory and writes such pieces out as an archive
// again, so that tests can reorder, drop or alter them. To edit a manifest, the pieces are read,
// the caller changes the parsed form, and hashes and sums are computed anew. The result therefore
// agrees with itself, whatever was changed.
std::vector<Piece> readPieces(const std::string& backup) {
    ArchiveReader in(backup);
    std::vector<Piece> pieces;
    std::string buffer(1 << 20, '\0');
    while (auto entry = in.next()) {
        Piece p{entry->name, {}};
        while (std::size_t got =
                   in.read(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()))
            p.content.append(buffer.data(), got);
        pieces.push_back(std::move(p));
    }
    return pieces;
}

void writePieces(const std::string& backup, const std::vector<Piece>& pieces) {
    ArchiveWriter out(backup, 0);
    for (const Piece& p : pieces) {
        out.beginFile(p.name, p.content.size());
        out.write(asBytes(p.content));
    }
    out.commit();
}

void rewriteManifest(const std::string& from, const std::string& to,
                     const std::function<void(BackupManifest&)>& change) {
    const std::vector<Piece> pieces = readPieces(from);
    BackupManifest manifest;
    bool manifestFirst = false;
    for (const Piece& p : pieces)
        if (p.name == MANIFEST_NAME) {
            manifest = parseManifest(p.content);
            manifestFirst = &p == &pieces.front();
        }
    change(manifest);
    std::vector<Piece> kept;
    // Pieces follow the order of the edited manifest, and one it no longer names is dropped. A
    // member without a piece stays listed, with its old hash.
    for (Member& m : manifest.members)
        for (const Piece& p : pieces)
            if (p.name == m.name()) {
                m.sha256 = Sha256::of(asBytes(p.content));
                kept.push_back(p);
            }
    const std::string json = manifestToJson(manifest);
    // The manifest goes back to the end it came from, and the sums always come last.
    kept.insert(manifestFirst ? kept.begin() : kept.end(), Piece{MANIFEST_NAME, json});
    kept.push_back(Piece{SUMS_NAME, sha256Sums(manifest, Sha256::of(asBytes(json)))});
    writePieces(to, kept);
}
