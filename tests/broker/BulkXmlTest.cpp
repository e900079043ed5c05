// The hand-written base64 and the bulk call shapes against the general XML-RPC code of xmlrpc-c.
#include "broker/BulkXml.h"

#include <gtest/gtest.h>
#include <xmlrpc-c/base64.hpp>
#include <xmlrpc-c/xml.hpp>

namespace {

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
    for (const Case& c : {Case{"one character over", "QUJDR"}, Case{"stray character", "QU*D"},
                          Case{"text after padding", "QQ==QQ=="}, Case{"too much padding", "Q==="},
                          Case{"padding alone", "===="}})
        EXPECT_EQ(BulkXml::fromBase64(c.text), std::nullopt) << c.name;
    EXPECT_EQ(BulkXml::fromBase64("QUJD\r\nRA=="), bytesOf("ABCD"));
    EXPECT_EQ(BulkXml::fromBase64("QUJDRA"), bytesOf("ABCD")) << "unpadded";
    EXPECT_EQ(BulkXml::fromBase64("QUJDREU"), bytesOf("ABCDE")) << "unpadded";
    EXPECT_EQ(BulkXml::fromBase64("QUJDRA===="), bytesOf("ABCD")) << "xmlrpc-c's extra padding";
}

TEST(BulkXml, CallsAndAnswersAreOrdinaryXmlRpc) {
    const Bytes data = bytesOf("sector data");
    std::string name;
    xmlrpc_c::paramList params;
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

TEST(BulkXml, ReadsTheLibrarysDocumentsAndLeavesOtherShapesToIt) {
    const std::vector<unsigned char> data{1, 2, 3, 250};
    xmlrpc_c::paramList params;
    params.add(xmlrpc_c::value_int(131072));
    params.add(xmlrpc_c::value_bytestring(data));
    std::string call;
    xmlrpc_c::xml::generateCall("writeData", params, &call);
    const auto write = BulkXml::parseWriteDataCall(call);
    ASSERT_TRUE(write);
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
    xmlrpc_c::xml::generateCall("readData", params, &other);
    EXPECT_EQ(BulkXml::parseWriteDataCall(other), std::nullopt);
    xmlrpc_c::paramList negative;
    negative.add(xmlrpc_c::value_int(-1));
    negative.add(xmlrpc_c::value_bytestring(data));
    xmlrpc_c::xml::generateCall("writeData", negative, &other);
    EXPECT_EQ(BulkXml::parseWriteDataCall(other), std::nullopt) << "left to the general parser";
}

} // namespace
