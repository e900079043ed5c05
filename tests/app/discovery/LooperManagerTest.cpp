// SPDX-License-Identifier: GPL-3.0-or-later
// Discovery on card images (CUEBENCH_CARD_IMAGES), on systems without a known way to the disks,
// and the seam for the Windows broker.
#include "app/discovery/LooperManager.h"

#include "DiskIO/format/DiskErrors.h"
#include "DiskIO/system/Diagnostics.h"
#include "DiskIO/system/Platform.h"
#include "app/discovery/CardImageCandidates.h"
#include "tests/DiskIO/CardImage.h"
#include "tests/support/ScopedDiagnostics.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/ScopedOsName.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

// Gives the discovery code a system name and a list of card images, then checks which disks come
// back, which are passed over with what reason, and which errors are raised. The system name and
// the environment variable reach discovery from outside its arguments, so each test sets what it
// needs of them before it asks for disks. Most tests go through LooperManager::getLooperList; the
// table test calls only the function that splits the list.
constexpr std::uint64_t SMALL_CARD = 256ull << 20;

class Discovery : public testing::Test {
  protected:
    ScopedOsName osName;
    ScopedDiagnostics diagnostics;
};

// One row of the table: an unset value stands for a missing variable, and an unset expectation
// means that there is no list at all, which differs from an empty list.
struct SplitCase {
    const char* os;
    std::optional<std::string> value;
    std::optional<std::vector<std::string>> expected;
};

// Short names in test listings (the default prints the raw bytes of the case).
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.os << " '" << c.value.value_or("(unset)") << "'";
}

class CardImagesVariable : public Discovery, public testing::WithParamInterface<SplitCase> {};

TEST_P(CardImagesVariable, SplitsAtTheSystemsPathListSeparator) {
    const SplitCase& c = GetParam();
    osName.set(c.os);
    ScopedEnvironment images(CARD_IMAGES_VARIABLE, c.value);
    EXPECT_EQ(cardImagesFromEnvironment(), c.expected);
}

using Paths = std::vector<std::string>;
// Empty pieces are dropped: "a.img::b.img:" gives two paths, and ":" leaves none, which counts as
// unset. With the Windows separator ";" the colon after a drive letter stays part of its path.
INSTANTIATE_TEST_SUITE_P(
    Table, CardImagesVariable,
    testing::Values(SplitCase{"Linux", std::nullopt, std::nullopt},
                    SplitCase{"Linux", "", std::nullopt}, SplitCase{"Linux", ":", std::nullopt},
                    SplitCase{"Linux", "a.img", Paths{"a.img"}},
                    SplitCase{"Darwin", "/x/a.img:b.img", Paths{"/x/a.img", "b.img"}},
                    SplitCase{"Linux", "a.img::b.img:", Paths{"a.img", "b.img"}},
                    SplitCase{"Windows", "C:\\cards\\a.img;D:\\b.img",
                              Paths{"C:\\cards\\a.img", "D:\\b.img"}}));

TEST_F(Discovery, CardImagesAreTheOnlyCandidatesAndEachIsValidated) {
    CardImage first(SMALL_CARD, 2), second(SMALL_CARD, 2);
    const auto dir = std::filesystem::path(first.path()).parent_path();
    const std::string blank = (dir / "blank.img").string(); // not a looper card
    // The temporary stream creates an empty file and closes it at once, so that resize_file has a
    // file to extend. The added bytes read as zeros, so the image has the full size but no
    // partition.
    std::ofstream{blank};
    std::filesystem::resize_file(blank, SMALL_CARD);
    const std::string shortFile = (dir / "short.img").string(); // ends before the partition
    std::ofstream(shortFile) << "tiny";
    const std::string missing = (dir / "missing.img").string();
    // The three unusable images stand between the two good ones, so finding the second shows that
    // the search goes on after each failure.
    ScopedEnvironment images(CARD_IMAGES_VARIABLE, first.path() + ":" + missing + ":" + blank +
                                                       ":" + shortFile + ":" + second.path());
    std::vector<std::pair<std::string, std::string>> passedOver;

    for (const char* os : {"Linux", "Darwin"}) {
        osName.set(os);
        // Each turn's manager reports the same three images again, so the list must start empty or
        // the second turn would see six.
        passedOver.clear();
        LooperManager manager([&](const std::string& candidate, const std::string& reason) {
            passedOver.emplace_back(candidate, reason);
        });
        const LooperDiskList found = manager.getLooperList();

        ASSERT_EQ(found.size(), 2u) << os;
        EXPECT_EQ(found[0]->toString(), "LooperDisk(PhysicalDisk('" + first.path() + "'))");
        EXPECT_EQ(found[1]->toString(), "LooperDisk(PhysicalDisk('" + second.path() + "'))");
        EXPECT_TRUE(found[0]->OurDisk().SafeToWrite());
        // ElementsAre also fixes the order, which is that of the variable: missing, blank, short.
        EXPECT_THAT(passedOver,
                    ElementsAre(Pair(missing, HasSubstr("No such file")),
                                Pair(blank, "it holds no valid looper partition"),
                                Pair(shortFile, HasSubstr("before the sectors asked for"))));
    }
    EXPECT_THAT(diagnostics.str(), HasSubstr("Passing over " + missing));
}

TEST_F(Discovery, AnImageFoundIsWrittenInPlace) {
    CardImage card(SMALL_CARD, 2);
    ScopedEnvironment images(CARD_IMAGES_VARIABLE, card.path());
    LooperDiskList found = LooperManager().getLooperList();
    ASSERT_EQ(found.size(), 1u);
    const Bytes data(SECTOR_SIZE, 0x5a);
    found[0]->writeRawSectors(4096, data);
    // The write goes through the looper's disk and the check reads through the CardImage, so the
    // data is flushed before the two are compared.
    found[0]->flush();
    EXPECT_EQ(card.readSectors(4096, 1), data);
}

TEST_F(Discovery, OtherSystemsRaiseTheirErrors) {
    // With card images listed, discovery would use those alone and never come to the system name.
    ScopedEnvironment images(CARD_IMAGES_VARIABLE, std::nullopt);
    osName.set("Plan9");
    const std::string noNames = "Don't know the names of valid physical disks on this OS";
    try {
        listOfValidDisks();
        ADD_FAILURE();
    } catch (const UnsupportedSystem& e) {
        EXPECT_EQ(e.what(), noNames);
    }
    try {
        LooperManager().getLooperList();
        ADD_FAILURE();
    } catch (const UnsupportedSystem& e) {
        EXPECT_EQ(e.what(), noNames);
    }
    try {
        // Called directly, the macOS search refuses the foreign system name with a message of its
        // own, not the one about disk names.
        findLoopersOnMacOS();
        ADD_FAILURE();
    } catch (const UnsupportedSystem& e) {
        EXPECT_STREQ(e.what(), "Don't know how to find loopers on this system");
    }
}

TEST_F(Discovery, WindowsTakesTheOneDiskOfTheBrokerConnection) {
    ScopedEnvironment images(CARD_IMAGES_VARIABLE, std::nullopt);
    CardImage card(SMALL_CARD, 2);
    std::unique_ptr<LooperDisk> brokerDisk = card.openLooper(); // stands in for the broker's
    osName.set("Windows");
    EXPECT_THROW(LooperManager(), UnsupportedSystem) << "no broker client in this build";

    int connections = 0;
    // The third argument replaces the broker client. It moves the only disk out, so a second call
    // would hand over a null pointer; the count is checked before getLooperList to show that the
    // constructor made the call.
    LooperManager manager({}, OpenMode::ReadWrite, [&] {
        ++connections;
        return std::move(brokerDisk);
    });
    EXPECT_EQ(connections, 1) << "the broker is reached at construction";
    const LooperDiskList found = manager.getLooperList();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->toString(), "LooperDisk(PhysicalDisk('" + card.path() + "'))");
    EXPECT_EQ(manager.toString(), "LooperManager()");
}

} // namespace
