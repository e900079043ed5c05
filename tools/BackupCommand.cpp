// SPDX-License-Identifier: GPL-3.0-or-later
// cuebench-card backup CARD FILE, and backup --verify CARD FILE: save everything on a card into
// one file, or compare a card with such a file without writing.
#include "DiskIO/device/CardOverwrite.h"
#include "DiskIO/system/AmountText.h"
#include "backup/BackupSummary.h"
#include "backup/CardBackup.h"
#include "backup/PresetFile.h"
#include "model/OutsideText.h"
#include "tools/CardTool.h"
#include "tools/CommandReference.h"
#include "tools/FileArguments.h"
#include "tools/LineProgress.h"

#include <CuebenchVersion.h>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <tuple>

namespace {

// Registers the backup subcommand and carries out its four jobs: saving a whole card, one preset
// or a raw copy, and comparing a card with a backup. The jobs that write share one path:
// BackupTarget settles where the output goes before the card is opened, the writer fills
// target.path, and summary() sends a spooled file on and chooses the stream for the closing line.
// Problems leave as CardToolError, which carries the exit status.
struct BackupOptions {
    std::string first;
    std::string second;
    bool verify = false;
    bool raw = false;
    bool force = false;
    bool json = false;
    // Empty when --slot was not given. Preset 0 is a valid choice, so the callback tests for
    // presence, not for a nonzero value.
    std::optional<int> slot;
};

// " (12 MiB of sample words)": how much audio a backup holds.
std::string sampleWords(const BackupManifest& manifest) {
    // Only Layer members count as audio. The division drops the remainder, so 3.5 MiB is shown as
    // 3 and anything below one MiB as 0.
    std::uint64_t sectors = 0;
    for (const Member& m : manifest.members)
        if (m.kind == Member::Kind::Layer)
            sectors += m.sectors;
    return " (" + std::to_string(sectors * SECTOR_SIZE / 1048576) + " MiB of sample words)";
}

// Where a backup goes: the file named, or for "-" a file of a private folder that is copied to
// standard output once it is whole (the writer makes it beside its name and renames it).
struct BackupTarget {
    BackupTarget(const std::string& file, const std::string& cardPath, bool force) : named(file) {
        // The checks on an existing file are skipped for standard output, since the backup is
        // first written inside the private folder.
        if (isStandardStream(file)) {
            refuseStandardOutput("a backup", cardPath);
            folder.emplace();
            path = folder->file("backup.tar.zst");
            return;
        }
        // This check takes no force argument, so --force does not lift a refusal made here; it
        // only reaches refuseToReplace below.
        if (auto refusal = cardOverwriteRefusal(file, cardPath))
            throw CardToolError(*refusal);
        refuseToReplace(file, force);
        path = file;
    }
    // Sends a backup made in the private folder on; the summary then goes to standard error.
    std::ostream& summary() {
        if (!folder)
            return std::cout;
        // The copy is made at each call, so call summary() once and only after the writer has
        // returned. If the writer throws, this is not reached and no partial backup goes to
        // standard output.
        copyToStandardOutput(path, "the backup");
        return std::cerr;
    }
    std::string shown() const { return folder ? "standard output" : named; }

    std::string named;
    std::string path;
    // Set only for standard output; summary() and shown() use its presence to tell the two cases
    // apart. The file at path lives in it, so the target has to stay alive until the copy is done.
    std::optional<SpoolFolder> folder;
};

void backup(const std::string& cardPath, const std::string& file, bool force) {
    // Built before the card is opened, so a refused destination ends the command first.
    BackupTarget target(file, cardPath, force);
    auto card = openValidatedCard(cardPath, OpenMode::ReadOnly);
    LineProgress progress;
    const BackupResult result =
        writeBackup(*card, target.path, "cuebench-card " CUEBENCH_VERSION, progress);
    for (const std::string& warning : result.warnings)
        std::cerr << "cuebench-card: " << escapedText(warning) << std::endl;
    target.summary() << escapedText(cardPath) << " -> " << escapedText(target.shown()) << ": "
                     << backupSummary(result.manifest) << sampleWords(result.manifest) << std::endl;
    // Thrown only after the backup is written and the summary printed, so the output is kept while
    // the status becomes 3. Two warnings, for example, are reported as 2 slots.
    if (!result.warnings.empty())
        throw CardToolError("The backup " + target.shown() + " leaves out the audio of " +
                                counted(result.warnings.size(), "slot", "slots") + " (see above)",
                            EXIT_LEFT_OUT);
}

// One preset, its header and recorded layers, as a file restore --slot --to puts on any preset.
void presetBackup(const std::string& cardPath, const std::string& file, int slot, bool force) {
    BackupTarget target(file, cardPath, force);
    auto card = openValidatedCard(cardPath, OpenMode::ReadOnly);
    LineProgress progress;
    BackupManifest manifest;
    try {
        manifest =
            writePresetFile(*card, slot, target.path, "cuebench-card " CUEBENCH_VERSION, progress);
    } catch (const BackupError& e) {
        // The default status applies, so a preset that cannot be saved ends with 1.
        throw CardToolError(e.what());
    }
    std::size_t layers = 0;
    for (const Member& m : manifest.members)
        layers += m.kind == Member::Kind::Layer ? 1 : 0;
    target.summary() << escapedText(cardPath) << " preset " << slot << " -> "
                     << escapedText(target.shown()) << ": "
                     << counted(layers, "audio layer", "audio layers") << sampleWords(manifest)
                     << std::endl;
}

// Whatever can be read of a card whose blocks may not validate, for someone who can help.
void rawBackup(const std::string& cardPath, const std::string& file, bool force) {
    BackupTarget target(file, cardPath, force);
    // openValidatedCard would throw on a card that does not validate, which is the very kind this
    // mode is for. The card is still opened read-only.
    auto card = openCardToInspect(cardPath);
    LineProgress progress;
    const RawBackupResult result =
        writeRawBackup(*card, target.path, "cuebench-card " CUEBENCH_VERSION, progress);
    target.summary() << escapedText(cardPath) << " -> " << escapedText(target.shown())
                     << ": a raw rescue copy of " << counted(result.pieces, "piece", "pieces")
                     << " (" << result.bytes / 1048576 << " MiB); restore does not take it"
                     << std::endl;
}

void printDifferencesJson(const std::string& cardPath, const std::string& file,
                          const std::vector<std::string>& differences) {
    const nlohmann::ordered_json out{{"card", cardPath},
                                     {"backup", file},
                                     {"equal", differences.empty()},
                                     {"differences", differences}};
    // Paths and difference texts need not be valid UTF-8. With the default handler dump would
    // throw on such bytes; replace writes a substitution character instead.
    std::cout << out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << std::endl;
}

// Trouble before the comparison (a card or backup that cannot be read) is not a difference.
void verify(const std::string& cardPath, const std::string& file, bool json) {
    refuseStandardStream(file, "the backup to compare with");
    LineProgress progress;
    // Declared outside the try block because the comparison below still needs both.
    std::unique_ptr<LooperDisk> card;
    std::optional<CheckedBackup> checked;
    try {
        card = openValidatedCard(cardPath, OpenMode::ReadOnly);
        checked = checkBackup(file, progress, card->OurDisk().getSize());
    } catch (const std::exception& e) {
        // Replaces whatever status the caught error carried with 2, so that 1 can stand for a card
        // that differs.
        throw CardToolError(e.what(), EXIT_USAGE);
    }
    const std::vector<std::string> differences = compareCard(*card, *checked, {}, progress);
    if (json)
        printDifferencesJson(cardPath, file, differences);
    else if (differences.empty())
        std::cout << escapedText(cardPath) << " equals the backup " << escapedText(file)
                  << std::endl;
    else
        for (const std::string& difference : differences)
            std::cout << escapedText(difference) << std::endl;
    // Thrown after the differences are printed, as text or JSON, so a script gets both the output
    // and status 1. An equal card returns normally with status 0.
    if (!differences.empty())
        throw CardToolError(cardPath + " differs from the backup " + file + " in " +
                            counted(differences.size(), "piece", "pieces"));
}

} // namespace

void addBackupCommand(CLI::App& app) {
    // The options write into this object during parsing, after this function has returned. The
    // callback's copy of the pointer keeps it alive until then.
    auto o = std::make_shared<BackupOptions>();
    CLI::App* cmd = app.add_subcommand(
        "backup", "Save everything on a card into one file (tar + zstd): backup CARD FILE.\n\n"
                  "With --verify CARD FILE, compare a card with a backup without writing.\n\n"
                  "With --raw CARD FILE, save whatever can be read of a damaged card (a rescue "
                  "copy, which restore refuses).\n\n"
                  "With --verify --json: an object with card, backup (the paths), equal (true "
                  "when the card equals the backup) and differences (one text per piece that "
                  "differs).");
    cmd->add_option("CARD", o->first, "card device or image file")->required();
    cmd->add_option("FILE", o->second, "the backup file; - writes the backup to standard output")
        ->required();
    cmd->add_flag("--verify", o->verify, "compare the card with the backup; write nothing");
    // Together with the exclusions on --slot, this lets at most one of --raw, --verify and --slot
    // through parsing, so the order of the tests in the callback does not decide between them.
    cmd->add_flag("--raw", o->raw,
                  "save every block and layer the card holds, even when they do not validate")
        ->excludes("--verify");
    cmd->add_flag("--force", o->force, "replace a file already at FILE (never a card image)")
        ->excludes("--verify");
    // The modes that write do not look at this flag, so giving it without --verify is a usage
    // error instead of being ignored.
    cmd->add_flag("--json", o->json, "with --verify: print the comparison as JSON")
        ->needs("--verify");
    cmd->add_option("--slot", o->slot,
                    "save this preset alone (settings, title, loops), for restore --slot --to")
        ->check(CLI::Range(0, SLOT_TABLE_ENTRIES - 1))
        ->excludes("--verify")
        ->excludes("--raw");
    setExamples(cmd, {{"cuebench-card backup /dev/sdb pedal.tar.zst",
                       "everything on the pedal's card into pedal.tar.zst"},
                      {"cuebench-card backup /dev/sdb - | ssh host 'cat > pedal.tar.zst'",
                       "the backup to standard output, here to another machine"},
                      {"cuebench-card backup --verify /dev/sdb pedal.tar.zst",
                       "whether the card still equals that backup (status 0) or not (1)"},
                      {"cuebench-card backup --raw /dev/sdb rescue.tar.zst",
                       "what can be read of a damaged card, for someone who can help"},
                      {"cuebench-card backup /dev/sdb song7.tar.zst --slot 7",
                       "preset 7 alone, to share or to put onto another preset"}});
    // Runs once parsing has succeeded, so both paths are present and the slot is within range.
    // With no mode chosen, the whole card is saved.
    cmd->callback([o] {
        if (o->raw)
            rawBackup(o->first, o->second, o->force);
        else if (o->verify)
            // FILE CARD, the order of earlier versions, is still taken.
            std::apply([o](const std::string& card,
                           const std::string& file) { verify(card, file, o->json); },
                       cardThenBackup(o->first, o->second));
        else if (o->slot)
            presetBackup(o->first, o->second, *o->slot, o->force);
        else
            backup(o->first, o->second, o->force);
    });
}
