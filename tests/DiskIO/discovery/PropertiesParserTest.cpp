// SPDX-License-Identifier: GPL-3.0-or-later
// The property-list reader: every rule of the map and list readings, on small documents.
#include "DiskIO/discovery/PropertiesParser.h"

#include <gtest/gtest.h>

namespace {

using Map = PlistValue::Map;
using List = PlistValue::List;
// A default-constructed value is the reader's None, which it gives for empty elements and for true
// and false alike.
const PlistValue None;

// xml is only what stands inside the plist element, since doc() adds the rest. expected is the
// whole result, including its outer "plist" key.
struct Case {
    const char* what;
    const char* xml;
    Map expected;
};

std::string doc(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body +
           "\n</plist>\n";
}

// Short names in test listings (the default prints the raw bytes of the case).
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class PropertiesParserRules : public testing::TestWithParam<Case> {};

TEST_P(PropertiesParserRules, ReadsTheDocumentAsTheRulesSay) {
    const Case& c = GetParam();
    // Both sides are wrapped in PlistValue for its comparison and its text form. The document is
    // parsed a second time only to print the result when the test fails.
    EXPECT_EQ(PlistValue(PropertiesParser::parse(doc(c.xml))), PlistValue(c.expected))
        << PlistValue(PropertiesParser::parse(doc(c.xml))).toString();
}

// A map is read with a current key that starts as "plist" and changes at each key element; a value
// is stored under whatever key is current. So the top dict lands under "plist", and a string alone
// in an inner dict does too. In ALaterValueWithoutKeyReplaces the key is still A when "2" arrives,
// so "2" replaces "1", and the empty dict replaces "3" under B. Numbers are not converted, and a
// caller cannot tell true, false and an empty string apart.
INSTANTIATE_TEST_SUITE_P(
    Table, PropertiesParserRules,
    testing::Values(
        Case{"TopLevelDictUnderPlist",
             "<dict><key>A</key><string>x</string></dict>",
             {{"plist", Map{{"A", std::string("x")}}}}},
        Case{"NumbersDatesAndDataStayText",
             "<dict><key>TotalSize</key><integer>4294967296</integer>"
             "<key>R</key><real>1.5</real><key>D</key><date>2024-01-02T03:04:05Z</date>"
             "<key>B</key><data>AAEC</data></dict>",
             {{"plist", Map{{"TotalSize", std::string("4294967296")},
                            {"R", std::string("1.5")},
                            {"D", std::string("2024-01-02T03:04:05Z")},
                            {"B", std::string("AAEC")}}}}},
        Case{"EmptyElementsTrueAndFalseGiveNone",
             "<dict><key>E</key><string></string><key>S</key><string/>"
             "<key>T</key><true/><key>F</key><false/></dict>",
             {{"plist", Map{{"E", None}, {"S", None}, {"T", None}, {"F", None}}}}},
        Case{"BlankTextIsKept",
             "<dict><key>V</key><string> </string></dict>",
             {{"plist", Map{{"V", std::string(" ")}}}}},
        Case{"EntitiesAndCdataAreDecoded",
             "<dict><key>V</key><string>a &amp; b &lt;c&gt;</string>"
             "<key>C</key><string><![CDATA[x<y]]></string></dict>",
             {{"plist", Map{{"V", std::string("a & b <c>")}, {"C", std::string("x<y")}}}}},
        Case{"EveryDictStartsWithKeyPlist",
             "<dict><key>Outer</key><dict><string>lone</string></dict></dict>",
             {{"plist", Map{{"Outer", Map{{"plist", std::string("lone")}}}}}}},
        Case{"ALaterValueWithoutKeyReplaces",
             "<dict><key>A</key><string>1</string><string>2</string>"
             "<key>B</key><string>3</string><dict/></dict>",
             {{"plist", Map{{"A", std::string("2")}, {"B", Map{}}}}}},
        Case{"ArraysHoldTextMapsListsAndNone",
             "<dict><key>L</key><array><string>disk0</string>"
             "<dict><key>K</key><integer>1</integer></dict>"
             "<array><string>b</string></array><true/></array>"
             "<key>Empty</key><array/></dict>",
             {{"plist", Map{{"L", List{std::string("disk0"), Map{{"K", std::string("1")}},
                                       List{std::string("b")}, None}},
                            {"Empty", List{}}}}}},
        Case{"RootIsReadAsAMap", "<key>X</key><string>y</string>", {{"X", std::string("y")}}}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.what); });

TEST(PropertiesParser, SkipsTheDocumentTypeAndComments) {
    // Written out in full because the document type must stand between the XML declaration and the
    // root, where doc() leaves no place for it. The comment between key and string must not break
    // their pairing.
    const Map parsed = PropertiesParser::parse(
        "<?xml version=\"1.0\"?>\n<!DOCTYPE plist PUBLIC \"-//Test//DTD PLIST 1.0//EN\" "
        "\"PropertyList-1.0.dtd\">\n<plist><!-- note --><dict><key>A</key><!-- x -->"
        "<string>v</string></dict></plist>");
    EXPECT_EQ(PlistValue(parsed), PlistValue(Map{{"plist", Map{{"A", std::string("v")}}}}));
}

TEST(PropertiesParser, RefusesWhatIsNotXml) {
    // Nothing at all, a plain diskutil message, and a dict that is never closed: each must end in
    // PlistParseError, the one type a caller has to catch for unreadable text.
    for (const char* text : {"", "Could not find disk: disk9s1", "<plist><dict></plist>"})
        EXPECT_THROW(PropertiesParser::parse(text), PlistParseError) << text;
}

// Deep nesting is refused with the parser's error instead of overflowing the stack; the
// depth a real document could have is read.
TEST(PropertiesParser, RefusesDocumentsNestedTooDeep) {
    // Puts depth opening tags and then as many closing tags inside one plist element, which is not
    // counted in depth. The text is well formed, so a refusal can only be due to the nesting.
    const auto nested = [](int depth, const std::string& open, const std::string& close) {
        std::string text = "<plist>";
        for (int i = 0; i < depth; ++i)
            text += open;
        for (int i = 0; i < depth; ++i)
            text += close;
        return text + "</plist>";
    };
    // Dicts and arrays are tried separately, because the limit has to hold in the map reading and
    // in the list reading.
    for (const auto& [open, close] :
         {std::pair<std::string, std::string>{"<dict>", "</dict>"}, {"<array>", "</array>"}}) {
        EXPECT_THROW(PropertiesParser::parse(nested(100000, open, close)), PlistParseError);
        // The limit lies exactly here: 64 nested elements are read and 65 are refused.
        EXPECT_THROW(PropertiesParser::parse(nested(65, open, close)), PlistParseError);
        EXPECT_NO_THROW(PropertiesParser::parse(nested(64, open, close)));
    }
}

TEST(PlistValue, PrintsAPythonLikeTextForm) {
    const PlistValue value(Map{{"A", List{std::string("it's"), None}}, {"B", Map{}}});
    // Strings stand in single quotes with an inner quote escaped by a backslash, None is bare, and
    // an empty map prints as {}.
    EXPECT_EQ(value.toString(), "{'A': ['it\\'s', None], 'B': {}}");
}

} // namespace
