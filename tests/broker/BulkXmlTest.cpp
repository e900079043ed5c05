// SPDX-License-Identifier: GPL-3.0-or-later
// The hand-written base64 and the bulk call shapes against the general XML-RPC code of xmlrpc-c.
#include "broker/BulkXml.h"

#include <gtest/gtest.h>
#include <random>
#include <xmlrpc-c/base64.hpp>
#include <xmlrpc-c/xml.hpp>

namespace {

// Checks the bulk codec in three ways: against xmlrpc-c, against hand-picked texts, and against a
// slow codec written out here. plainEncode and plainDecode share one alphabet and give the
// expected result for random and damaged texts that cannot be listed by hand. The remaining tests
// cross whole documents in both directions: the library must read what BulkXml writes, and BulkXml
// must read the library's documents or return nullopt. The tests share no state, so their order
// does not matter.
Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

TEST(BulkXml, Base64MatchesTheLibraryAtEveryLengthAndLineBreak) {
    for (std::size_t length = 0; length < 70; ++length) {
        Bytes data(length);
        for (std::size_t i = 0; i < length; ++i)
            data[i] = static_cast<std::uint8_t>(i * 37 + 11);
        const std::string ours = BulkXml::toBase64(data);
        const std::vector<unsigned char> plain(data.begin(), data.end());
        EXPECT_EQ(ours, xmlrpc_c::base64FromBytes(plain, xmlrpc_c::NEWLINE_NO)) << length;
        EXPECT_EQ(BulkXml::fromBase64(ours), data) << length;
        // Peers break long base64 texts into lines.
        EXPECT_EQ(BulkXml::fromBase64(xmlrpc_c::base64FromBytes(plain, xmlrpc_c::NEWLINE_YES)),
                  data)
            << length;
    }
}

TEST(BulkXml, MalformedBase64IsRefused) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Five symbols leave one over, which carries 6 bits and cannot make a byte; "Q===" fails for
    // the same reason. "====" has no symbols that padding could complete.
    for (const Case& c : {Case{"one character over", "QUJDR"}, Case{"stray character", "QU*D"},
                          Case{"text after padding", "QQ==QQ=="}, Case{"too much padding", "Q==="},
                          Case{"padding alone", "===="}})
        EXPECT_EQ(BulkXml::fromBase64(c.text), std::nullopt) << c.name;
    EXPECT_EQ(BulkXml::fromBase64("QUJD\r\nRA=="), bytesOf("ABCD"));
    // Two symbols left over carry 12 bits, enough for one byte; the three left over in the next
    // text carry 18 bits, enough for two.
    EXPECT_EQ(BulkXml::fromBase64("QUJDRA"), bytesOf("ABCD")) << "unpadded";
    EXPECT_EQ(BulkXml::fromBase64("QUJDREU"), bytesOf("ABCDE")) << "unpadded";
    EXPECT_EQ(BulkXml::fromBase64("QUJDRA===="), bytesOf("ABCD")) << "xmlrpc-c's extra padding";
}

// A character's position is its 6-bit value: plainEncode indexes by it and plainDecode searches
// for it.
constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The codec as its definition reads, a character at a time, with the decoder's leniency:
// whitespace anywhere, padding optional but only at the end, and more of it than needed.
std::string plainEncode(const Bytes& data) {
    std::string text;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t left = data.size() - i;
        // Three bytes fill 24 bits from the top. Bytes past the end count as zero, so a short last
        // group still has defined low bits.
        const std::uint32_t word = std::uint32_t{data[i]} << 16 |
                                   (left > 1 ? std::uint32_t{data[i + 1]} << 8 : 0) |
                                   (left > 2 ? data[i + 2] : 0);
        // A group of n bytes gives n + 1 symbols and the rest is '='. For the single byte 0x44 the
        // word is 0x440000, whose top two 6-bit values are 17 and 0, so the text is "RA==".
        for (int k = 0; k < 4; ++k)
            text += k <= static_cast<int>(std::min<std::size_t>(left, 3))
                        ? ALPHABET[(word >> (18 - 6 * k)) & 63]
                        : '=';
    }
    return text;
}

std::optional<Bytes> plainDecode(std::string_view text) {
    Bytes data;
    // Never cleared between groups: after four symbols the current group fills the low 24 bits,
    // and the casts to one byte drop whatever older bits remain above.
    std::uint32_t word = 0;
    int count = 0, padding = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const std::size_t value = ALPHABET.find(c);
        // Once a '=' was seen, another symbol refuses the text, which is how "QQ==QQ==" fails.
        // Whitespace is skipped before this and may stand between or after the padding.
        if (value == std::string_view::npos || padding > 0)
            return std::nullopt;
        word = word << 6 | static_cast<std::uint32_t>(value);
        if (++count % 4 == 0)
            for (int shift : {16, 8, 0})
                data.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    const int pending = count % 4;
    // Without padding only a single leftover symbol is wrong. With padding there must be two or
    // three leftover symbols and enough '=' to reach four: "RA=" is refused (2 + 1), "RA====" is
    // accepted (2 + 4), and "QUJD=" is refused because its group was already full.
    if (padding == 0 ? pending == 1 : pending < 2 || pending + padding < 4)
        return std::nullopt;
    // Two symbols hold 12 bits with 4 spare at the bottom, three hold 18 with 2 spare. "REU" is
    // 17, 4, 20, or 69908: shifted by 10 it gives 68 ('D'), by 2 the low byte 69 ('E'). The spare
    // bits are not checked, so "RB" decodes like "RA".
    if (pending >= 2)
        data.push_back(static_cast<std::uint8_t>(word >> (pending == 2 ? 4 : 10)));
    if (pending == 3)
        data.push_back(static_cast<std::uint8_t>(word >> 2));
    return data;
}

// The codec works in blocks where the processor allows: every length around the block sizes,
// texts broken into lines or damaged at any place, and long runs, against the plain codec.
TEST(BulkXml, Base64AgreesWithThePlainCodecOnRandomAndDamagedTexts) {
    // The fixed seed repeats the same sequence on every run, so a failing length and variant can
    // be reproduced.
    std::mt19937 random(18);
    // Gives 0 to n - 1. n must not be 0, since n - 1 would wrap round to the largest size.
    const auto below = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // The explicit length of 18 keeps the final NUL, which a plain C string would lose. Several of
    // these characters sit directly beside a range of the alphabet, such as '@' before 'A' and '['
    // after 'Z', where a range check that is off by one would let them in. The four valid symbols
    // added at the end change the data without making the text invalid.
    const std::string damage = std::string(" \r\n\t=*-_.:@[`{\x7f\x80\xff\0", 18) + "A/+9";
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length < 200; ++length)
        lengths.push_back(length);
    // 768 bytes make exactly 1024 characters, with one byte less and one more on either side. The
    // lengths 4095, 65536 and 2097152 leave remainders of 0, 1 and 2 when divided by 3, so long
    // runs end in each kind of padding.
    for (std::size_t length : {767u, 768u, 769u, 4095u, 65536u, 1u << 21})
        lengths.push_back(length);
    for (std::size_t length : lengths) {
        Bytes data(length);
        for (auto& byte : data)
            byte = static_cast<std::uint8_t>(random());
        const std::string text = plainEncode(data);
        ASSERT_EQ(BulkXml::toBase64(data), text) << length;
        ASSERT_EQ(BulkXml::fromBase64(text), data) << length;
        // Of the twenty variants five break lines, five cut the text and ten overwrite characters.
        // Empty text is left out because below() needs a size above zero.
        for (int variant = 0; variant < 20 && !text.empty(); ++variant) {
            std::string changed = text;
            if (variant % 4 == 0) {
                // Lines of a random width, as other peers break them.
                const std::size_t width = 1 + below(80);
                // Variants 4 and 12 use CRLF, and 0, 8 and 16 use LF. The last line gets a break
                // too, so trailing whitespace is covered.
                changed.clear();
                for (std::size_t at = 0; at < text.size(); at += width)
                    changed += text.substr(at, width) + (variant % 8 ? "\r\n" : "\n");
            } else if (variant % 4 == 1) {
                changed.resize(below(text.size())); // cut short
            } else {
                // One to three characters are overwritten. A place may be hit twice or receive the
                // character it already had, so the text can stay valid.
                for (std::size_t n = 1 + below(3); n > 0; --n)
                    changed[below(changed.size())] = damage[below(damage.size())];
            }
            // Damage does not always make a text invalid, so the expected result comes from
            // plainDecode and not from a fixed nullopt.
            ASSERT_EQ(BulkXml::fromBase64(changed), plainDecode(changed))
                << length << " variant " << variant;
        }
    }
}

TEST(BulkXml, CallsAndAnswersAreOrdinaryXmlRpc) {
    const Bytes data = bytesOf("sector data");
    std::string name;
    xmlrpc_c::paramList params;
    // 8589934592 is 2^33, too large for a 32-bit XML-RPC int, so the sector is expected as a
    // string. parseCall throws on a document it cannot read, which fails the test as well.
    xmlrpc_c::xml::parseCall(BulkXml::writeDataCall(8589934592ull, data), &name, &params);
    EXPECT_EQ(name, "writeData");
    EXPECT_EQ(params.getString(0), "8589934592");
    EXPECT_EQ(params.getBytestring(1), std::vector<unsigned char>(data.begin(), data.end()));

    xmlrpc_c::paramList small, large;
    xmlrpc_c::xml::parseCall(BulkXml::readDataCall(131072, 4096), &name, &small);
    EXPECT_EQ(small.getInt(0), 131072);
    xmlrpc_c::xml::parseCall(BulkXml::readDataCall(4294967296ull, 1), &name, &large);
    EXPECT_EQ(large.getString(0), "4294967296") << "beyond 32 bits: decimal text";

    xmlrpc_c::value result;
    xmlrpc_c::xml::parseSuccessfulResponse(BulkXml::base64Response(data), &result);
    EXPECT_EQ(xmlrpc_c::value_bytestring(result).vectorUcharValue(),
              std::vector<unsigned char>(data.begin(), data.end()));
}

// When `from` does not occur, the text comes back unchanged.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    if (const std::size_t at = text.find(from); at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(BulkXml, ReadsTheLibrarysDocumentsAndLeavesOtherShapesToIt) {
    // 250 lies above 127, so bytes mishandled as signed characters would show.
    const std::vector<unsigned char> data{1, 2, 3, 250};
    xmlrpc_c::paramList params;
    params.add(xmlrpc_c::value_int(131072));
    params.add(xmlrpc_c::value_bytestring(data));
    std::string call;
    xmlrpc_c::xml::generateCall("writeData", params, &call);
    const auto write = BulkXml::parseWriteDataCall(call);
    ASSERT_TRUE(write);
    // The sector was sent as an int but is handed over as its decimal text, the same form a sector
    // beyond 32 bits has.
    EXPECT_EQ(write->firstSector, "131072");
    EXPECT_EQ(write->data, Bytes(data.begin(), data.end()));

    std::string response;
    xmlrpc_c::xml::generateResponse(xmlrpc_c::rpcOutcome(xmlrpc_c::value_bytestring(data)),
                                    &response);
    EXPECT_EQ(BulkXml::base64Result(response), Bytes(data.begin(), data.end()));

    std::string fault;
    xmlrpc_c::xml::generateResponse(
        xmlrpc_c::rpcOutcome(xmlrpc_c::fault("x", xmlrpc_c::fault::code_t(1))), &fault);
    EXPECT_EQ(BulkXml::base64Result(fault), std::nullopt);
    std::string other;
    // The parameters are those of the accepted call; only the method name differs, so the name
    // alone must cause the refusal.
    xmlrpc_c::xml::generateCall("readData", params, &other);
    EXPECT_EQ(BulkXml::parseWriteDataCall(other), std::nullopt);
    xmlrpc_c::paramList negative;
    negative.add(xmlrpc_c::value_int(-1));
    negative.add(xmlrpc_c::value_bytestring(data));
    xmlrpc_c::xml::generateCall("writeData", negative, &other);
    EXPECT_EQ(BulkXml::parseWriteDataCall(other), std::nullopt) << "left to the general parser";

    // readData: the library's call and the client's own are read; what the library must judge
    // (a negative number, an int too long for 32 bits, another count of parameters) is left to it.
    const auto readCall = [](std::vector<xmlrpc_c::value> values) {
        xmlrpc_c::paramList list;
        for (const auto& value : values)
            list.add(value);
        std::string text;
        xmlrpc_c::xml::generateCall("readData", list, &text);
        return text;
    };
    const auto read =
        BulkXml::parseReadDataCall(readCall({xmlrpc_c::value_int(131072), xmlrpc_c::value_int(8)}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->firstSector, "131072");
    EXPECT_EQ(read->count, "8");
    const auto own = BulkXml::parseReadDataCall(BulkXml::readDataCall(8589934592ull, 4096));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->firstSector, "8589934592");
    EXPECT_EQ(own->count, "4096");
    // The last call carries 4294967297, which is 2^32 + 1 and would pass as sector 1 if it were
    // cut to 32 bits. Only the first of its two equal parameters is replaced.
    for (const std::string& left :
         {readCall({xmlrpc_c::value_int(-1), xmlrpc_c::value_int(1)}),
          readCall({xmlrpc_c::value_int(131072)}),
          readCall({xmlrpc_c::value_int(1), xmlrpc_c::value_int(1), xmlrpc_c::value_int(1)}),
          replaceFirst(readCall({xmlrpc_c::value_int(1), xmlrpc_c::value_int(1)}), "<i4>1</i4>",
                       "<i4>4294967297</i4>")})
        EXPECT_EQ(BulkXml::parseReadDataCall(left), std::nullopt) << left;
}

} // namespace
