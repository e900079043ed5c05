#include "DiskIO/format/DiskSectorLayout.h"

#include <gtest/gtest.h>

using DiskSectorLayout::calcChecksum;

TEST(Checksum, WorkedValues) {
    EXPECT_EQ(calcChecksum(asBytes("abc")), 0x01290250u);
    EXPECT_EQ(calcChecksum(Bytes(508, 0)), 0x01FCF906u);
    EXPECT_EQ(calcChecksum(Bytes{}), 0u);
}
