// SPDX-License-Identifier: GPL-3.0-or-later
// Named records, bit vectors and tree structures: the toolkit every block is declared with.
#include "DiskIO/format/DiskSectorLayout.h"
#include "DiskIO/format/StructLayout.h"
#include "DiskIO/format/TreeStruct.h"

#include <gtest/gtest.h>

namespace {

// StopMode takes bits 0 and 1, ArmMode takes bit 2.
BitVector stopArm() {
    return BitVector("Modes", {{"StopMode", 2}, {"ArmMode", 1}});
}

TEST(BitVector, FieldsPackFromTheLowestBit) {
    BitVector bits = stopArm();
    bits.set("StopMode", 3);
    bits.set("ArmMode", true);
    // 3 in the low two bits plus 1 at bit 2 gives 7. Setting StopMode to 1 afterwards clears its
    // old bits first, which gives 5.
    EXPECT_EQ(bits.IntValue(), 7);
    EXPECT_EQ(bits.fieldInfo("ArmMode").offset, 2u);
    bits.set("StopMode", 1);
    EXPECT_EQ(bits.IntValue(), 5);
    EXPECT_EQ(bits.get("ArmMode"), 1);
}

TEST(BitVector, RefusedValuesLeaveTheWordAlone) {
    struct Case {
        std::int64_t value;
        const char* message;
    };
    // Two bits hold 0 to 3, so 4 is the first value too large. The word keeps the 2 set before.
    for (const Case& c :
         {Case{4, "Attempt to write a value to a bitfield that will not fit in that bitfield"},
          Case{-1, "Attempt to write a negative value to a bitfield"}}) {
        BitVector bits = stopArm();
        bits.set("StopMode", 2);
        try {
            bits.set("StopMode", c.value);
            ADD_FAILURE() << "accepted " << c.value;
        } catch (const BitfieldValueError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(bits.IntValue(), 2);
    }
}

TEST(BitVector, BitsOutsideTheFieldsSurviveDecodeAndEncode) {
    BitVector thirty("Wide", {{"Low", 15}, {"High", 15}});
    // The word is stored with its highest byte first, so 0xC0 sets bits 31 and 30. The two fields
    // cover only bits 0 to 29 and read 0, yet encoding must give the two bits back.
    const Bytes data{0xC0, 0, 0, 0};
    BitVector decoded = thirty.parseFromData(data);
    EXPECT_EQ(decoded.get("Low"), 0);
    EXPECT_EQ(decoded.get("High"), 0);
    TreeStruct word("Word", {{"W", thirty}});
    EXPECT_EQ(word.convertToData(Value::List{Value(decoded)}), data);
}

TEST(BitVector, DecodingIgnoresTheDeclarationsInitialValues) {
    BitVectorType type("Flags", {{"A", 4}, {"B", 4}}, {{"A", 5}, {"B", 9}});
    // A has the low four bits and B the next four, hence 0x95. Decoding replaces the whole word
    // and does not merge these initial values into it.
    EXPECT_EQ(type.makeInstance().IntValue(), 0x95);
    EXPECT_EQ(type.makeInstance().parseFromData(Bytes{0, 0, 0, 0x12}).IntValue(), 0x12);
}

TEST(BitVector, NamesOutsideTheDeclaration) {
    BitVector bits = stopArm();
    EXPECT_THROW(bits.get("Nope"), std::out_of_range);
    // Reading an unknown name throws, but setting one stores it beside the word: it can be read
    // back afterwards, and IntValue stays 0.
    bits.set("Nope", 99);
    EXPECT_EQ(bits.get("Nope"), 99);
    EXPECT_EQ(bits.IntValue(), 0);
}

// An inverted field holds the complement of its value: a fresh word reads it as 1, and the
// range tests apply to the value, not to the stored bits.
TEST(BitVector, AnInvertedFieldHoldsTheComplement) {
    BitVector bits("Switches", {{"Mode", 2}, {"Play", 1, INVERTED}, {"Levels", 2, INVERTED}});
    EXPECT_EQ(bits.get("Play"), 1);
    EXPECT_EQ(bits.get("Levels"), 3);
    bits.set("Play", 0);
    // Play sits at bit 2 and its value 0 is stored as 1, hence 4. Levels sits at bits 3 and 4, so
    // its value 1 is stored below as the complement 2.
    EXPECT_EQ(bits.IntValue(), 0x4);
    bits.set("Levels", 1);
    EXPECT_EQ(bits.IntValue(), 0x4 | (2 << 3));
    EXPECT_EQ(bits.get("Levels"), 1);
    EXPECT_THROW(bits.set("Play", 2), BitfieldValueError);
    EXPECT_THROW(bits.set("Levels", -1), BitfieldValueError);
    EXPECT_EQ(bits.IntValue(), 0x4 | (2 << 3));
    // The same rule in decoding: the set Play bit reads as 0, and the two clear Levels bits read
    // as 3.
    const BitVector decoded = bits.parseFromData(Bytes{0, 0, 0, 0x04});
    EXPECT_EQ(decoded.get("Play"), 0);
    EXPECT_EQ(decoded.get("Levels"), 3);
}

TEST(NamedItems, PositionsIterationAndTextFollowTheFieldOrder) {
    // The length 3 is given because a string built from the literal alone would end at the zero
    // byte.
    NamedItems r("Rec", {"b", "a", "c"}, {2, std::string("x\0y", 3), 3});
    EXPECT_EQ(r.at(0).toInt(), 2);
    // A negative position counts from the end. In slice the end is exclusive, so 1 to 3 gives two
    // values.
    EXPECT_EQ(r.at(-1).toInt(), 3);
    EXPECT_EQ(r["a"].bytes(), std::string("x\0y", 3));
    std::vector<std::int64_t> seen;
    for (const Value& v : r)
        seen.push_back(v.isInt() ? v.toInt() : -1);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{2, -1, 3}));
    EXPECT_EQ(r.slice(1, 3).size(), 2u);
    EXPECT_EQ(r.toString(), "Rec(b=2, a=b'x\\x00y', c=3)");
    EXPECT_THROW(r.at(3), std::out_of_range);
    EXPECT_THROW(r.setItems({1, 2}), std::invalid_argument);
    EXPECT_EQ(r["b"].toInt(), 2); // a refused setItems assigns nothing
}

TEST(NamedItems, ANameOutsideTheFieldsTakesNoPartInTheBlock) {
    NamedItems sb = DiskSectorLayout::makeValidSuperBlock(114);
    const Bytes before = DiskSectorLayout::convertSuperBlockToData(sb);
    const std::string text = sb.toString();
    EXPECT_THROW(sb["Extra"], std::out_of_range);
    // set() accepts a name the record was not declared with, though reading it before that throws.
    // Such a value stays out of the size, the text and the encoded bytes.
    sb.set("Extra", 42);
    EXPECT_EQ(sb["Extra"].toInt(), 42);
    EXPECT_EQ(sb.size(), 16u);
    EXPECT_EQ(sb.toString(), text);
    EXPECT_EQ(DiskSectorLayout::convertSuperBlockToData(sb), before);
}

TEST(TreeStruct, CountsSizesAndLayouts) {
    auto layer = TreeStructType("T_LayerSavedInfo", {{"AbsMaxVal", std::string("I")}}).makeShared();
    EXPECT_EQ(layer->getItemCount(), 1);
    EXPECT_EQ(layer->getDataSize(), 4u);
    const TreeStruct& header = DiskSectorLayout::T_SDSlotHeader();
    // Items are the single values without the checksum, with the two loops giving six each. Field
    // names count Loop as one and include the checksum, hence 30 items but 20 names.
    EXPECT_EQ(header.getItemCount(), 30);
    EXPECT_EQ(header.getDataSize(), 512u);
    EXPECT_EQ(header.fieldNames().size(), 20u);
    EXPECT_EQ(header.fieldNames().back(), "Checksum");
    EXPECT_EQ(header.getStructString(),
              "4sIIII" + std::string("IIIIIIIIIIII") + "I16sIIIiiiiIIII376xI");
    const NamedItems h = DiskSectorLayout::makeZeroedSlotHeader();
    const NamedItems& loop = h["Loop"][0].record();
    EXPECT_EQ(loop.Name(), "T_LoopData");
    EXPECT_EQ(loop.size(), 4u);
}

TEST(TreeStruct, AChecksumLayoutMustLeaveRoomForTheChecksum) {
    // The checksum takes the last 4 of 512 bytes, so 508 is the largest body and 509 is refused.
    EXPECT_THROW(TreeStruct("Big", {{"Blob", std::string("509s")}}, true), std::invalid_argument);
    EXPECT_NO_THROW(TreeStruct("Full", {{"Blob", std::string("508s")}}, true));
    // A field stands for exactly one value: two words, or padding in front of a word, cannot be
    // declared as one field.
    EXPECT_THROW(TreeStruct("Two", {{"Pair", std::string("II")}}), std::invalid_argument);
    EXPECT_THROW(TreeStruct("Padded", {{"Word", std::string("2xI")}}), std::invalid_argument);
}

// The checksum word closes a layout: declared by name as its last field, or appended as
// "Checksum" by the option; anywhere else, or twice, the declaration is refused.
TEST(TreeStruct, TheChecksumWordClosesTheLayout) {
    const TreeStruct named("Named", {{"A", std::string("I")}, {"Sum", ClosingChecksum{}}});
    EXPECT_TRUE(named.hasChecksum());
    // The padding fills the sector: 4 + 504 + 4 = 512. The checksum is a field name but not an
    // item.
    EXPECT_EQ(named.getStructString(), "I504xI");
    EXPECT_EQ(named.getItemCount(), 1);
    EXPECT_EQ(named.fieldNames(), (std::vector<std::string>{"A", "Sum"}));
    const TreeStruct appended("Appended", {{"A", std::string("I")}}, true);
    EXPECT_EQ(appended.getStructString(), named.getStructString());
    EXPECT_EQ(appended.fieldNames().back(), "Checksum");

    // The filler makes every byte nonzero, which shows below that the padding is skipped in
    // decoding and encoded as zeros instead of being carried over.
    Bytes block(512, 0xEE);
    StructLayout::putU32(block.data(), 7);
    const NamedItems decoded = named.parseFromData(block);
    EXPECT_EQ(decoded["Sum"].toInt(), 0xEEEEEEEE); // the bytes before it are skipped
    const Bytes encoded = named.convertToData(decoded);
    EXPECT_EQ(StructLayout::readU32(encoded, 0), 7u);
    EXPECT_EQ(Bytes(encoded.begin() + 4, encoded.begin() + 508), Bytes(504, 0));
    EXPECT_EQ(StructLayout::readU32(encoded, 508), 0xEEEEEEEEu); // as given: the owner stamps

    EXPECT_THROW(TreeStruct("Early", {{"Sum", ClosingChecksum{}}, {"A", std::string("I")}}),
                 std::invalid_argument);
    // The option appends a checksum of its own, which would be the second.
    EXPECT_THROW(TreeStruct("Twice", {{"Sum", ClosingChecksum{}}}, true), std::invalid_argument);
}

TEST(TreeStruct, APlainSequenceEncodesLikeTheNestedRecord) {
    NamedItems h = DiskSectorLayout::makeValidSlotHeader(2, 100, 2048);
    h["Loop"][1]["Length"] = 1792;
    h["Loop"][1]["Data"]["Overdub"]["AbsMaxVal"] = 77;
    const Bytes nested = DiskSectorLayout::T_SDSlotHeader().convertToData(h);
    NamedItems flat = h;
    // The six values of a loop in layout order: Length comes first, and AbsMaxVal of Overdub is
    // the fifth. Encoding must accept this flat list where the nested record stood.
    flat["Loop"][1] = Value::List{1792, 0, 0, 0, 77, 0};
    EXPECT_EQ(DiskSectorLayout::T_SDSlotHeader().convertToData(flat), nested);
}

TEST(TreeStruct, EncodingRefusesWrongValues) {
    const TreeStruct& layout = DiskSectorLayout::T_SDSlotHeader();
    NamedItems h = DiskSectorLayout::makeZeroedSlotHeader();
    struct Case {
        const char* field;
        Value value;
    };
    // MBLength is an unsigned 32-bit word, so -1 and 0x100000000 both fall outside it.
    // VarispeedExp1 is signed and already ends at 0x7FFFFFFF. The last two cases give a number for
    // bytes and text for a number.
    for (const Case& c :
         {Case{"MBLength", -1}, Case{"MBLength", 0x100000000ll},
          Case{"VarispeedExp1", 0x80000000ll}, Case{"SlotName", 5}, Case{"MBLength", "text"}}) {
        NamedItems bad = h;
        bad[c.field] = c.value;
        EXPECT_ANY_THROW(layout.convertToData(bad)) << c.field << "=" << c.value.toString();
    }
    NamedItems shortLoop = h;
    // A flat list must have all six values of the loop; missing ones are not filled with zeros.
    shortLoop["Loop"][0] = Value::List{1, 2, 3};
    EXPECT_THROW(layout.convertToData(shortLoop), std::invalid_argument);
    // The bit vector itself takes a value wider than 32 bits, and only encoding refuses it.
    h["Flags"].bits().setFromInt(0x100000000ll);
    EXPECT_THROW(layout.convertToData(h), std::out_of_range);
    EXPECT_THROW(layout.parseFromData(Bytes(511, 0)), std::invalid_argument);
}

} // namespace
