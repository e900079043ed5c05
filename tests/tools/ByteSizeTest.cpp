// SPDX-License-Identifier: GPL-3.0-or-later
// Sizes as every size option of cuebench-card reads them: K, M, G, T and KiB ... TiB in 1024s,
// KB ... TB in 1000s, plain digits in bytes; and what is refused.
#include "tools/ByteSize.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    const char* text;
    std::optional<std::uint64_t> bytes;
};

TEST(ByteSize, ReadsSizesAsDdDoes) {
    const SizeCase cases[] = {
        {"0", 0},
        {"512", 512},
        {"1K", 1024},
        {"1k", 1024},
        {"1KiB", 1024},
        {"1KB", 1000},
        {"1kB", 1000},
        {"512M", 512ull << 20},
        {"512MiB", 512ull << 20},
        {"512MB", 512'000'000},
        {"4G", 4294967296},
        {"4g", 4294967296},
        {"4GiB", 4294967296},
        {"4GB", 4'000'000'000},
        {"2T", 2ull << 40},
        {"2TiB", 2ull << 40},
        {"2TB", 2'000'000'000'000},
        {"18446744073709551615", UINT64_MAX},
        {"16777215T", 16777215ull << 40},
        {"18446744TB", 18446744000000000000ull},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(parseByteSize(c.text), c.bytes) << c.text;
}

TEST(ByteSize, RefusesWhatIsNoSize) {
    const char* refused[] = {
        "",                     // empty
        "-1",                   // negative
        "-1G",                  //
        "G",                    // a suffix without a number
        "1.5G",                 // no fractions
        "1 G",                  // no space inside
        "1P",                   // unknown suffixes
        "1PB",                  //
        "1Gi",                  //
        "1gib",                 // only the letter may be small
        "1GBB",                 //
        "1x",                   //
        "18446744073709551616", // beyond 64 bits
        "16777216T",            // beyond 64 bits once multiplied
        "18446745TB",           //
        "99999999999999999999999G",
    };
    for (const char* text : refused)
        EXPECT_EQ(parseByteSize(text), std::nullopt) << '"' << text << '"';
}

TEST(ByteSize, TheOptionTransformTurnsTextIntoBytesOrSaysWhy) {
    const CLI::Validator option = byteSizeOption();
    std::string text = "1GB";
    EXPECT_EQ(option(text), "");
    EXPECT_EQ(text, "1000000000");
    text = "1G";
    EXPECT_EQ(option(text), "");
    EXPECT_EQ(text, "1073741824");
    text = "1Q";
    EXPECT_NE(option(text).find(std::string("not a size: 1Q (") + BYTE_SIZE_TEXT + ")"),
              std::string::npos);
}

} // namespace
