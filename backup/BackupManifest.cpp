// SPDX-License-Identifier: GPL-3.0-or-later
#include "backup/BackupManifest.h"

#include "DiskIO/format/LooperFormatConstants.h"

#include <cstdint>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

// Turns a backup's manifest into JSON text and back, and writes the checksum list stored with it.
// memberJson and memberFrom are the two halves for a single member and have to agree on keys and
// on the defaults of omitted ones. Reading goes from the outside in: nesting depth, format,
// version and card constants are settled before any slot or member is taken over. Whether the
// places named fit the card is not decided here but by the code that checks the backup file.
constexpr const char* FORMAT_NAME = "cuebench-card backup";
constexpr const char* RAW_FORMAT_NAME = "cuebench-card raw rescue copy";
// A manifest nests four deep (the document, "card", "slots", one slot); anything much deeper is
// not one, and the parse stops before the depth costs stack or memory.
constexpr int MAX_DEPTH = 8;
// Messages quote at most this much of a value from the file, and of the parser's account of it.
constexpr std::size_t QUOTED_CHARACTERS = 40;
constexpr std::size_t PARSER_MESSAGE_CHARACTERS = 160;

// The limit leaves out the dots: 50 characters cut at 40 come back as 43.
std::string shortPiece(std::string text, std::size_t limit = QUOTED_CHARACTERS) {
    if (text.size() <= limit)
        return text;
    text.resize(limit);
    return text + "...";
}

// Dumped on one line as pure ASCII, with broken UTF-8 replaced where dump would otherwise throw;
// the cut in shortPiece therefore cannot split a character.
std::string quoted(const json& value) {
    return shortPiece(value.dump(-1, ' ', true, json::error_handler_t::replace));
}

json memberJson(const Member& m) {
    json j{{"name", m.name()},
           {"kind", Member::kindName(m.kind)},
           {"firstSector", m.firstSector},
           {"sectors", m.sectors},
           {"sha256", m.sha256}};
    // A -1 must not be written, as wholeAt refuses negative numbers; smallAt turns the missing key
    // back into -1.
    if (m.preset >= 0)
        j["preset"] = m.preset;
    // For the other kinds these keys are absent and read back as 0, 0 and false.
    if (m.kind == Member::Kind::Layer) {
        j["loop"] = m.loop;
        j["layer"] = m.layer;
        j["base"] = m.base;
    }
    return j;
}

// A whole number from 0 to `most`; anything else (a fraction, 1e300, 2^64, a negative number)
// is refused rather than converted.
std::uint64_t wholeAt(const json& j, const char* key, std::uint64_t most = UINT64_MAX) {
    const json& v = j.at(key);
    // The parser stores a number as unsigned only when it is whole, has no minus sign and fits 64
    // bits. Testing the type first means the value is never converted before it is compared.
    if (!v.is_number_unsigned() || v.get<std::uint64_t>() > most)
        throw BackupError("its manifest gives " + std::string(key) + " as " + quoted(v) +
                          ", not a whole number from 0 to " + std::to_string(most));
    return v.get<std::uint64_t>();
}

// The default stands in for a missing key only; a key that is present with null or text is
// refused. The bound of 99 keeps the cast to int exact and the preset within the two digits of a
// member's name.
int smallAt(const json& j, const char* key, int absent) {
    return j.contains(key) ? static_cast<int>(wholeAt(j, key, 99)) : absent;
}

Member memberFrom(const json& j) {
    Member m;
    m.kind = Member::kindNamed(j.at("kind").get<std::string>());
    m.preset = smallAt(j, "preset", -1);
    m.loop = smallAt(j, "loop", 0);
    m.layer = smallAt(j, "layer", 0);
    m.base = j.value("base", false);
    m.firstSector = wholeAt(j, "firstSector");
    m.sectors = wholeAt(j, "sectors");
    m.sha256 = j.at("sha256").get<std::string>();
    // The name must follow from the other fields: a slot header of preset 3 is
    // "preset-03/header.bin" and nothing else. Archive entries are matched by this name later, so
    // it has to point to the same piece as the fields do.
    if (j.at("name").get<std::string>() != m.name())
        throw BackupError("member " + quoted(j.at("name")) + " is misnamed");
    return m;
}

} // namespace

std::string manifestToJson(const BackupManifest& manifest) {
    // An explicit array, so that an empty list is written as [] and not as null.
    json slots = json::array();
    for (const SlotEntry& e : manifest.geometry.slotEntries)
        slots.push_back({{"SizeInMB", e.sizeInMB}, {"FirstSector", e.firstSector}});
    json members = json::array();
    for (const Member& m : manifest.members)
        members.push_back(memberJson(m));
    const json doc{{"format", FORMAT_NAME},
                   {"formatVersion", BackupManifest::FORMAT_VERSION},
                   {"tool", manifest.tool},
                   {"created", manifest.created},
                   {"card",
                    {{"bytes", manifest.geometry.cardBytes},
                     {"sectorSize", SECTOR_SIZE},
                     {"partitionStart", PARTITION_START},
                     {"diskFormatVersion", DISK_FORMAT_VERSION},
                     {"slots", slots}}},
                   {"members", members}};
    return doc.dump(2) + "\n";
}

// Has a format name of its own, by which parseManifest recognises and refuses it, and lists
// "pieces" without kinds or hashes.
std::string rawManifestToJson(const std::string& tool, const std::string& created,
                              std::uint64_t cardBytes, const std::vector<Member>& pieces) {
    json listed = json::array();
    for (const Member& m : pieces)
        listed.push_back(
            {{"name", m.name()}, {"firstSector", m.firstSector}, {"sectors", m.sectors}});
    const json doc{
        {"format", RAW_FORMAT_NAME},
        {"about", "A raw rescue copy of a damaged card: every block and layer as the "
                  "card held it, unchecked, each at firstSector counted from partitionStart. "
                  "It cannot be restored."},
        {"tool", tool},
        {"created", created},
        {"card",
         {{"bytes", cardBytes}, {"sectorSize", SECTOR_SIZE}, {"partitionStart", PARTITION_START}}},
        {"pieces", listed}};
    return doc.dump(2) + "\n";
}

std::string isoTime(std::time_t t) {
    std::tm utc{};
#if defined(_WIN32)
    ::gmtime_s(&utc, &t);
#else
    ::gmtime_r(&t, &utc);
#endif
    // The text takes 20 characters and the closing null: time 0 is "1970-01-01T00:00:00Z".
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

BackupManifest parseManifest(std::string_view text) {
    try {
        // The callback's BackupError is no json::exception, so it passes the catch below with its
        // own wording. Returning true keeps the value just parsed.
        const json doc = json::parse(text, [](int depth, json::parse_event_t, json&) {
            if (depth > MAX_DEPTH)
                throw BackupError("its manifest is damaged: it nests deeper than " +
                                  std::to_string(MAX_DEPTH) + " levels");
            return true;
        });
        // Asked before the general format test, so that the user learns what the file is and not
        // merely that it is no backup.
        if (doc.at("format") == RAW_FORMAT_NAME)
            throw BackupError("it is a raw rescue copy of a damaged card, which is never restored");
        if (doc.at("format") != FORMAT_NAME)
            throw BackupError("it is not a cuebench-card backup");
        // Settled before the fields below are read, since another version may lay them out
        // differently.
        if (doc.at("formatVersion") != BackupManifest::FORMAT_VERSION)
            throw BackupError("its format version " + quoted(doc.at("formatVersion")) +
                              " is not understood");
        const json& card = doc.at("card");
        // Members are placed in sectors counted from the partition's start; with other constants
        // the same numbers would mean other places on the card.
        if (card.at("sectorSize") != SECTOR_SIZE || card.at("partitionStart") != PARTITION_START ||
            card.at("diskFormatVersion") != DISK_FORMAT_VERSION)
            throw BackupError("it is of another card format");
        BackupManifest manifest;
        manifest.tool = doc.at("tool").get<std::string>();
        manifest.created = doc.at("created").get<std::string>();
        manifest.geometry.cardBytes = wholeAt(card, "bytes");
        for (const json& e : card.at("slots"))
            manifest.geometry.slotEntries.push_back(
                {wholeAt(e, "SizeInMB", UINT32_MAX), wholeAt(e, "FirstSector", UINT32_MAX)});
        // The listed order is kept, because the file's entries are expected in exactly this order.
        for (const json& m : doc.at("members"))
            manifest.members.push_back(memberFrom(m));
        return manifest;
    } catch (const json::exception& e) {
        // Missing keys and values of the wrong type end here too, not only broken syntax.
        throw BackupError("its manifest is damaged: " +
                          shortPiece(e.what(), PARSER_MESSAGE_CHARACTERS));
    }
}

// The manifest cannot hold its own hash, so the caller passes it in, taken over the exact bytes
// stored. checkMembers compares this whole text for equality: a different order or spacing would
// refuse existing backups.
std::string sha256Sums(const BackupManifest& manifest, const std::string& manifestHash) {
    std::string text;
    for (const Member& m : manifest.members)
        text += m.sha256 + "  " + m.name() + "\n";
    return text + manifestHash + "  " + MANIFEST_NAME + "\n";
}

// These words are stored in manifests, so changing one makes existing files unreadable.
const char* Member::kindName(Kind kind) {
    switch (kind) {
    case Kind::SuperBlock:
        return "superblock";
    case Kind::SlotTable:
        return "slot table";
    case Kind::SlotHeader:
        return "slot header";
    case Kind::Layer:
        break;
    }
    return "layer";
}

// Searches through kindName, so the words stand in one place; a new kind must be added to this
// list as well.
Member::Kind Member::kindNamed(const std::string& name) {
    for (Member::Kind kind : {Kind::SuperBlock, Kind::SlotTable, Kind::SlotHeader, Kind::Layer})
        if (name == Member::kindName(kind))
            return kind;
    throw BackupError("unknown member kind " + shortPiece(name));
}
